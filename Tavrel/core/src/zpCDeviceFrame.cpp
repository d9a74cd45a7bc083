/*
 * Base frame for a device window: it keeps the device, colour and label, and supplies a status bar
 * that displays them.
 */
#include "zpCDeviceFrame.h"

#include <wx/statbmp.h>

#include "ColorizedBundleImpl.h"
#include "zpCDeviceStatusBar.h"

zpCDeviceFrame::zpCDeviceFrame(const zpCTavrelMT& device, const wxColour& color, const wxString& label)
    : m_device(device), m_color(color), m_label(label)
{
}

zpCDeviceFrame::~zpCDeviceFrame() = default;

wxStatusBar* zpCDeviceFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name)
{
    return new zpCDeviceStatusBar(this, number, id, style, name);
}

void zpCDeviceFrame::ChangeColor(const wxColour& color)
{
    // Needs the status bar to exist; without one the check below returns and nothing is
    // recoloured.
    auto* bar = dynamic_cast<zpCDeviceStatusBar*>(GetStatusBar());
    wxCHECK_RET(bar, "Unexpected status bar type?");
    bar->GetSphere()->SetBitmap(GetDeviceSphereBundle(color));
}
