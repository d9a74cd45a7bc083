#include "ClockChipPage.h"

#include "ThemeColors.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace
{
const ThemeColor RowLabelColor = {wxColour(0x00, 0x00, 0xFF), wxColour(0xA8, 0xA8, 0xFF)};
const ThemeColor WarningColor = {wxColour(0xFF, 0x00, 0x00), wxColour(0xFF, 0x75, 0x75)};

void ColourChildren(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (dynamic_cast<wxStaticText*>(child))
        {
            const wxString name = child->GetName();
            if (name.StartsWith("rowlabel"))
                SetThemeForeground(child, RowLabelColor);
            else if (name.EndsWith("WARNING"))
                SetThemeForeground(child, WarningColor);
        }
        ColourChildren(child);
    }
}
} // namespace

namespace ClockChipPage
{

wxString FormatFrequency(double mhz)
{
    return wxString::Format("%f", mhz);
}

void FitToText(wxTextCtrl* field, const wxString& text)
{
    const int extent = field->GetTextExtent(text).GetWidth();
    // The toolkit's estimate of the field's frame, made before the field is first drawn, is
    // smaller than the frame the entry draws, so a frequency of five digits ran into the edge;
    // the entry's style gives the frame exactly, and a pixel more on each side keeps the text
    // clear of the edge and of the cursor.
    GtkStyleContext* style = gtk_widget_get_style_context(field->GetHandle());
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GtkBorder padding{};
    GtkBorder border{};
    gtk_style_context_get_padding(style, state, &padding);
    gtk_style_context_get_border(style, state, &border);
    const int frame = padding.left + padding.right + border.left + border.right + 2;
    const int needed = std::max(field->GetSizeFromTextSize(extent).GetWidth(), extent + frame);
    const wxSize least = field->GetMinSize();
    if (needed > least.GetWidth())
        field->SetMinSize(wxSize(needed, least.GetHeight()));
}

void ApplyColours(wxWindow* panel)
{
    ColourChildren(panel);
}

void Run(const zpCTavrelMT& device, const wxString& failure,
         const std::function<int32_t(zpCTavrel&)>& operation)
{
    if (!device.HasDevice())
        return;
    int32_t result = 0;
    {
        zpCTavrelMT::LockedDevice locked = device.Lock();
        result = operation(*locked);
    }
    if (result != zpCTavrelTypes::NoError)
        wxLogError(failure, wxString::FromUTF8(zpCTavrel::GetErrorString(result)));
}

wxString ReadFailure()
{
    return _("Failed to read the PLL configuration from the device: %s");
}

wxString ApplyFailure()
{
    return _("Failed to configure the PLL: %s");
}

wxString EepromReadFailure()
{
    return _("Failed to read the PLL configuration from the EEPROM: %s");
}

wxString EepromWriteFailure()
{
    return _("Failed to write the PLL configuration to the EEPROM: %s");
}

} // namespace ClockChipPage
