#pragma once
// The device window's own controls as a test meets them: found in the window's tree by their
// identifiers (zpCDeviceWindow::ControlId), as the tests find a dialog's buttons, and read by what
// they show. The panels and other frames the window owns are not searched.
//
// Window tests: link `tavrel_app_test_main`.

#include "LinkText.h"
#include "zpCDeviceWindow.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <vector>

class DeviceWindowControls
{
public:
    explicit DeviceWindowControls(const wxWindow* window) : m_window(window) {}

    wxStaticText* ModelLabel() const { return Find<wxStaticText>(zpCDeviceWindow::ModelLabelId); }
    // None without a device.
    LinkText* IdentifierLink() const { return Find<LinkText>(zpCDeviceWindow::IdentifierLinkId); }
    wxStaticBitmap* InterfaceIcon() const { return Find<wxStaticBitmap>(zpCDeviceWindow::InterfaceIconId); }
    wxStaticBitmap* ConnectionIndicator() const
    {
        return Find<wxStaticBitmap>(zpCDeviceWindow::ConnectionIndicatorId);
    }
    wxBitmapButton* UpdateButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::UpdateButtonId); }
    wxBitmapButton* LoadButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::LoadButtonId); }
    wxBitmapButton* DownloadButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::DownloadButtonId); }
    wxBitmapButton* SettingsButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::SettingsButtonId); }
    wxBitmapButton* FlashButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::FlashButtonId); }
    wxButton* ReloadButton() const { return Find<wxButton>(zpCDeviceWindow::ReloadButtonId); }
    wxStaticBitmap* ProfileModifiedIcon() const
    {
        return Find<wxStaticBitmap>(zpCDeviceWindow::ProfileModifiedIconId);
    }
    // The colour button, which opens the panel menu: made when the first profile with panels is
    // loaded; none before.
    wxBitmapButton* PanelMenuButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::ColorButtonId); }
    // None for a board without sensors.
    wxBitmapButton* SensorsButton() const { return Find<wxBitmapButton>(zpCDeviceWindow::SensorsButtonId); }
    wxPanel* SensorsPanel() const { return Find<wxPanel>(zpCDeviceWindow::SensorsPanelId); }
    // The value texts of the sensors, in the order of the board's list.
    std::vector<wxStaticText*> SensorValues() const
    {
        std::vector<wxStaticText*> values;
        if (const wxPanel* panel = SensorsPanel())
            for (wxWindow* child : panel->GetChildren())
                if (child->GetId() == zpCDeviceWindow::SensorValueId)
                    values.push_back(dynamic_cast<wxStaticText*>(child));
        return values;
    }

    // The board's model as the window names it.
    wxString ModelText() const { return ModelLabel()->GetLabel(); }
    // The firmware line ("Firmware: ..."); empty without a device.
    wxString FirmwareText() const
    {
        for (const wxWindow* child : m_window->GetChildren())
            if (auto* text = dynamic_cast<const wxStaticText*>(child);
                text && text->GetLabel().StartsWith("Firmware:"))
                return text->GetLabel();
        return {};
    }
    // The interface kind as the interface icon's tooltip tells it.
    wxString InterfaceText() const { return InterfaceIcon()->GetToolTipText(); }

private:
    template <typename Control> Control* Find(int id) const
    {
        return dynamic_cast<Control*>(FindIn(m_window, id));
    }
    static wxWindow* FindIn(const wxWindow* parent, int id)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            if (child->IsTopLevel())
                continue;
            if (child->GetId() == id)
                return child;
            if (wxWindow* found = FindIn(child, id))
                return found;
        }
        return nullptr;
    }

    const wxWindow* m_window;
};

// The one way the tests reach a device window's controls.
inline DeviceWindowControls Controls(const wxWindow* window)
{
    return DeviceWindowControls(window);
}

// Sends the window a tick of its timer `id` (a zpCDeviceWindow::TimerId) as the toolkit's timer
// does when it fires.
inline void SendTimerTick(wxWindow* window, int id)
{
    wxTimer timer(window, id);
    timer.Notify();
}

// Opens the window's panel menu as a user does, with a click on the colour button, and picks the
// item `id` (a zpCDeviceWindow::PanelMenuId) in the menu the toolkit shows: the item is activated
// as by the pointer, which closes the menu. A menu the X server did not let open (another program
// held the pointer) is opened again until it does. False when there is no colour button, the menu
// never opened or has no such item.
bool ChoosePanelMenuItem(wxWindow* window, int id);
