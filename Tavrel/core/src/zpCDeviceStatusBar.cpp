#include "zpCDeviceStatusBar.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "ColorizedBundleImpl.h"
#include "zpCDeviceFrame.h"
#include "zpCStaticPanel.h"
#include "zpCTavrel.h"

namespace
{

// The product name of the frame's device, read once.
wxString DeviceText(const zpCTavrelMT& holder)
{
    if (!holder.HasDevice())
        return _("No associated device");
    zpTDeviceInfo info{};
    int32_t product = 0;
    {
        zpCTavrelMT::LockedDevice device = holder.Lock();
        if (device->GetDeviceInfo(&info) == 0)
            product = info.productID;
    }
    return wxString::FromUTF8(zpCTavrel::GetBoardModelString(product));
}

} // namespace

zpCDeviceStatusBar::zpCDeviceStatusBar(zpCDeviceFrame* frame, int number, wxWindowID id, long style,
                                       const wxString& name)
    : wxStatusBar(frame, id, style, name)
{
    SetFieldsCount(number);
    const wxString deviceText = DeviceText(frame->GetDevice());

    // The bar only shows: Tab passes it.
    m_panel = new zpCStaticPanel(this, wxID_ANY, "panel");
    m_panel->SetBackgroundColour(GetBackgroundColour());
    // The bar's colour is the system's and changes with the appearance; the panel's was copied.
    Bind(wxEVT_SYS_COLOUR_CHANGED,
         [this](wxSysColourChangedEvent& event)
         {
             m_panel->SetBackgroundColour(GetBackgroundColour());
             event.Skip();
         });
    m_sphere = new wxStaticBitmap(m_panel, wxID_ANY, GetDeviceSphereBundle(frame->GetColor()),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    m_label = new wxStaticText(m_panel, wxID_ANY, frame->GetFrameLabel(), wxDefaultPosition, wxDefaultSize, 0,
                               "staticText");
    m_label->SetFont(m_panel->GetFont().Bold());
    // Until the toolkit restyles the text its own measure is of the plain font; a frame laid out
    // before that (a reloaded panel is placed before it is shown) would cut the bold label.
    m_label->SetMinSize(m_label->GetTextExtent(frame->GetFrameLabel()));
    m_deviceText =
        new wxStaticText(m_panel, wxID_ANY, deviceText, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    m_deviceText->SetForegroundColour(*wxLIGHT_GREY);

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_sphere, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 1);
    sizer->Add(m_label, 0, wxALIGN_CENTER_VERTICAL);
    sizer->AddStretchSpacer(1);
    sizer->Add(m_deviceText, 0, wxALIGN_CENTER_VERTICAL);
    m_panel->SetSizer(sizer);

    Bind(wxEVT_SIZE, &zpCDeviceStatusBar::OnSize, this);
}

zpCDeviceStatusBar::~zpCDeviceStatusBar() = default;

void zpCDeviceStatusBar::OnSize(wxSizeEvent& event)
{
    wxRect field;
    if (GetFieldRect(0, field))
    {
        // A bar squeezed below its borders has a field of negative size, which GTK refuses.
        field.width = std::max(field.width, 0);
        field.height = std::max(field.height, 0);
        m_panel->SetSize(field);
        m_panel->Layout();
    }
    event.Skip();
}
