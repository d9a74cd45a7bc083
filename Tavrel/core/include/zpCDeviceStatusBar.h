#pragma once
// The status bar of a device frame: a sphere in the device colour, the frame's label in bold
// and the device's product name in grey, on a panel kept over field 0.

#include <wx/statusbr.h>

class zpCDeviceFrame;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

class zpCDeviceStatusBar : public wxStatusBar
{
public:
    zpCDeviceStatusBar(zpCDeviceFrame* frame, int number, wxWindowID id, long style, const wxString& name);
    ~zpCDeviceStatusBar() override;

    wxPanel* GetPanel() const { return m_panel; }
    wxStaticBitmap* GetSphere() const { return m_sphere; }
    wxStaticText* GetFrameLabelText() const { return m_label; }
    wxStaticText* GetDeviceText() const { return m_deviceText; }

private:
    void OnSize(wxSizeEvent& event);

    wxPanel* m_panel = nullptr;
    wxStaticBitmap* m_sphere = nullptr;
    wxStaticText* m_label = nullptr;
    wxStaticText* m_deviceText = nullptr;
};
