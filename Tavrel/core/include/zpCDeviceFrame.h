#pragma once
// The base of every top-level frame that belongs to one device: it keeps a share of the
// device holder, the device colour and a label, and gives the frame a status bar that names
// the device (zpCDeviceStatusBar).

#include <wx/colour.h>
#include <wx/frame.h>

#include "zpCTavrelMT.h"

class zpCDeviceFrame : public wxFrame
{
public:
    // The subclass then creates the frame and its status bar (CreateStatusBar).
    zpCDeviceFrame(const zpCTavrelMT& device, const wxColour& color, const wxString& label);
    ~zpCDeviceFrame() override;

    // Tints the status bar's sphere with the colour.
    void ChangeColor(const wxColour& color);

    const zpCTavrelMT& GetDevice() const { return m_device; }
    const wxColour& GetColor() const { return m_color; }
    const wxString& GetFrameLabel() const { return m_label; }

protected:
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

private:
    zpCTavrelMT m_device;
    wxColour m_color;
    wxString m_label;
};
