// The device window's colour, which its panels and its colour button show, and its status line.

#include "zpCDeviceWindow.h"

#include "ColorButton.h"
#include "ColorizedBundleImpl.h"
#include "ProgramImages.h"
#include "ThemeColors.h"
#include "zpCDeviceColorPool.h"

#include <wx/colordlg.h>
#include <wx/settings.h>
#include <wx/stattext.h>

void zpCDeviceWindow::DoChangeDeviceColor(const wxColour& color)
{
    // The old colour is released while m_deviceColor still holds it; after the assignment below,
    // the new colour would be released in its place.
    zpCDeviceColorPool::Release(m_deviceColor);
    m_deviceColor = color;
    // Without this test UpdateColorButton would create the button as a side effect. A button made
    // later takes its colour from m_deviceColor, so it still shows the change.
    if (m_colorButton)
        UpdateColorButton(color);
    m_session->ChangeColor(color);
}

void zpCDeviceWindow::ChooseCustomColor()
{
    wxColourData data;
    data.SetColour(m_deviceColor);
    wxColourDialog dialog(this, &data);
    dialog.SetTitle(_("Color associated with this device."));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    // An invalid colour is dropped even after OK, and the device keeps its current one.
    if (chosen.IsOk())
        DoChangeDeviceColor(chosen);
}

ColorButton* zpCDeviceWindow::GetColorButton()
{
    if (!m_colorButton)
    {
        m_colorButton = new ColorButton(this, ColorButtonId, GetImageBundle("sphere_big"), wxDefaultPosition,
                                        wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, "button");
        SetThemeBackground(m_colorButton, ContentBackground);
        m_colorButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnPanelCommands, this);
        // m_colorButton must be set by now: UpdateColorButton calls back into GetColorButton,
        // which would otherwise create buttons without end.
        UpdateColorButton(m_deviceColor);
    }
    return m_colorButton;
}

void zpCDeviceWindow::UpdateColorButton(const wxColour& color)
{
    GetColorButton()->SetBitmap(ColorizeBundle(GetImageBundle("sphere_big"), color), wxLEFT);
}

void zpCDeviceWindow::SetStatusText(const wxString& text)
{
    // Taken before the label changes, since nothing else keeps the old height.
    const int height = m_statusLine->GetBestSize().GetHeight();
    m_statusLine->SetLabel(text);
    // Drops the cached best size, so that the comparison below measures the new text.
    m_statusLine->InvalidateBestSize();
    m_statusLine->Refresh();
    // Only a text of another number of lines needs the window laid out again, for its height.
    if (m_statusLine->GetBestSize().GetHeight() != height)
        LayoutAndFit();
}

wxString zpCDeviceWindow::GetStatusText() const
{
    return m_statusLine->GetLabel();
}

bool zpCDeviceWindow::IsSystemAppearenceDark() const
{
    return wxSystemSettings::GetAppearance().IsDark();
}
