#pragma once
// The modal settings window of one device: a page for each thing the device lets the user
// configure, made when the device window's settings button is first clicked and shown at every
// click. When the device is removed while it is shown, the user is told and the editor closes,
// after any dialog opened above it.
//
// Adding a page: derive a class from zpCDevicePreferencesPage (name, icon, CreateWindow making
// the page's window on the given parent and the page's device holder), and add it in the
// constructor under the condition that says the device has what the page edits, at its place in
// the page order.

#include "zpCDisconnectHandler.h"
#include "zpCPreferencesEditor.h"

#include <wx/preferences.h>

#include <cstdint>

class zpCTavrelMT;

// A page of the editor. It keeps a pointer to the device window's holder, which outlives the
// editor.
class zpCDevicePreferencesPage : public wxPreferencesPage
{
public:
    zpCDevicePreferencesPage(const zpCTavrelMT& device, const char* icon) : m_device(&device), m_icon(icon) {}
    wxBitmapBundle GetIcon() const override;

protected:
    const zpCTavrelMT& Device() const { return *m_device; }

private:
    const zpCTavrelMT* m_device;
    const char* m_icon;
};

// "PLL Configuration": the board's clock chip, kind 0 the 22150 (zpCPLL22150Window), kind 1 the
// 22393 (zpCPLL22393Window).
class zpCPLLPreferencesPage : public zpCDevicePreferencesPage
{
public:
    enum Kind : uint32_t
    {
        PLL22150 = 0,
        PLL22393 = 1,
    };
    zpCPLLPreferencesPage(const zpCTavrelMT& device, uint32_t kind)
        : zpCDevicePreferencesPage(device, "pllsettings"), PLLKind(kind)
    {
    }
    wxString GetName() const override;
    // No window (and a debug assertion) for an unknown kind.
    wxWindow* CreateWindow(wxWindow* parent) override;

    const uint32_t PLLKind;
};

// "Device Settings": the named settings (zpCDeviceSettingsWindow).
class zpCDeviceSettingsPage : public zpCDevicePreferencesPage
{
public:
    explicit zpCDeviceSettingsPage(const zpCTavrelMT& device)
        : zpCDevicePreferencesPage(device, "devicesettings")
    {
    }
    wxString GetName() const override;
    wxWindow* CreateWindow(wxWindow* parent) override;
};

// "Reset Profile": the FPGA reset profiles of the two configuration methods
// (zpCResetProfileWindow).
class zpCResetProfilePage : public zpCDevicePreferencesPage
{
public:
    explicit zpCResetProfilePage(const zpCTavrelMT& device) : zpCDevicePreferencesPage(device, "resetprofile")
    {
    }
    wxString GetName() const override;
    wxWindow* CreateWindow(wxWindow* parent) override;
};

// "Device Info": what the device tells about itself (zpCDeviceInfoWindow).
class zpCDeviceInfoPreferencesPage : public zpCDevicePreferencesPage
{
public:
    explicit zpCDeviceInfoPreferencesPage(const zpCTavrelMT& device)
        : zpCDevicePreferencesPage(device, "fwsettings")
    {
    }
    wxString GetName() const override;
    // std::logic_error "Device information not available" when the holder has no device.
    wxWindow* CreateWindow(wxWindow* parent) override;
};

class zpCDeviceSettingsEditor : public zpCPreferencesEditor, private zpCDisconnectHandler
{
public:
    // std::logic_error "Device information not available" when the holder has no device.
    explicit zpCDeviceSettingsEditor(const zpCTavrelMT& device);
    ~zpCDeviceSettingsEditor() override;

    // Modal; listens for the removal of the device while shown.
    void Show(wxWindow* parent) override;

    using zpCDisconnectHandler::IsSubscribed;

private:
    void OnDeviceDisconnected() override;
    int GetOwnModalCount() const override { return 1; }
};
