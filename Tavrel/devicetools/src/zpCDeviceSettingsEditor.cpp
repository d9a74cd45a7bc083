/*
 * Builds the settings editor for one device as a set of preference pages, and closes it when that
 * device goes away. The editor's constructor reads the device's information record and adds the
 * pages that the record and the device's settings support; each page creates its window later, in
 * CreateWindow. Show stays subscribed to disconnect notices for as long as the base class call
 * runs, and OnDeviceDisconnected then dismisses the editor. ReadDeviceInfo is the shared source of
 * device facts and throws std::logic_error without a device.
 */
#include "zpCDeviceSettingsEditor.h"

#include "ProgramImages.h"
#include "Resources.h"
#include "zpCDeviceInfoWindow.h"
#include "zpCDeviceSettingsWindow.h"
#include "zpCMessageBox.h"
#include "zpCPLL22150Window.h"
#include "zpCPLL22393Window.h"
#include "zpCResetProfileWindow.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"

#include <wx/choice.h>
#include <wx/stattext.h>

#include <stdexcept>

namespace
{

// The device's cached information record (no device traffic).
zpTDeviceInfo ReadDeviceInfo(const zpCTavrelMT& device)
{
    if (!device.HasDevice())
        throw std::logic_error("Device information not available");
    zpTDeviceInfo info{};
    // The locked device is a temporary that ends with this statement, so callers work on their own
    // copy of the record and hold no lock.
    device.Lock()->GetDeviceInfo(&info);
    return info;
}

wxString EditorTitle(const zpCTavrelMT& device)
{
    const zpTDeviceInfo info = ReadDeviceInfo(device);
    return wxString::Format(_("Settings for %s"), wxString(info.deviceID));
}

std::string SerialNumberOf(const zpCTavrelMT& device)
{
    // HasDevice is tested first because ReadDeviceInfo throws without a device; here the answer is
    // an empty serial number instead.
    return device.HasDevice() ? std::string(ReadDeviceInfo(device).serialNumber) : std::string();
}

} // namespace

wxBitmapBundle zpCDevicePreferencesPage::GetIcon() const
{
    return GetImageBundle(m_icon);
}

wxString zpCPLLPreferencesPage::GetName() const
{
    return _("PLL Configuration");
}

// A new kind of PLL needs a case here and a branch in the editor's constructor, or its page
// asserts and hands back null.
wxWindow* zpCPLLPreferencesPage::CreateWindow(wxWindow* parent)
{
    switch (PLLKind)
    {
    case PLL22150:
        return new zpCPLL22150Window(parent, Device());
    case PLL22393:
        return new zpCPLL22393Window(parent, Device());
    default:
        wxFAIL_MSG("Unknown PLL kind.");
        return nullptr;
    }
}

wxString zpCResetProfilePage::GetName() const
{
    return _("Reset Profile");
}

wxWindow* zpCResetProfilePage::CreateWindow(wxWindow* parent)
{
    return new zpCResetProfileWindow(parent, Device());
}

wxString zpCDeviceSettingsPage::GetName() const
{
    return _("Device Settings");
}

wxWindow* zpCDeviceSettingsPage::CreateWindow(wxWindow* parent)
{
    return new zpCDeviceSettingsWindow(parent, Device());
}

wxString zpCDeviceInfoPreferencesPage::GetName() const
{
    return _("Device Info");
}

wxWindow* zpCDeviceInfoPreferencesPage::CreateWindow(wxWindow* parent)
{
    auto* window = new zpCDeviceInfoWindow(parent, Device());
    if (!Device().HasDevice())
    {
        // The window already exists at this point, so it is destroyed before the exception leaves;
        // the caller gets no pointer through which it could do so itself.
        window->Destroy();
        throw std::logic_error("Device information not available");
    }
    // The boot choice is not offered in the editor; the update button stays on USB 3.0 devices.
    if (ReadDeviceInfo(Device()).deviceInterface == ZP_INTERFACE_USB3)
    {
        Resources::GetControl<wxWindow>(window, "label_fwchoice")->Hide();
        Resources::GetControl<wxWindow>(window, "choice_fw")->Hide();
    }
    return window;
}

zpCDeviceSettingsEditor::zpCDeviceSettingsEditor(const zpCTavrelMT& device)
    : zpCPreferencesEditor(EditorTitle(device)), zpCDisconnectHandler(SerialNumberOf(device))
{
    const zpTDeviceInfo info = ReadDeviceInfo(device);

    // A board with both chips flagged gets the 22150 page only.
    if (info.isPLL22150Supported)
        AddPage(new zpCPLLPreferencesPage(device, zpCPLLPreferencesPage::PLL22150));
    else if (info.isPLL22393Supported)
        AddPage(new zpCPLLPreferencesPage(device, zpCPLLPreferencesPage::PLL22393));

    bool hasSettings = false;
    {
        // The inner block ends the lock as soon as the answer is known, so the device is not held
        // while pages are added.
        zpCTavrelMT::LockedDevice locked = device.Lock();
        hasSettings = locked->HasDeviceSettings();
    }
    if (hasSettings)
        AddPage(new zpCDeviceSettingsPage(device));

    if (info.hasResetProfiles)
        AddPage(new zpCResetProfilePage(device));

    switch (info.deviceInterface)
    {
    case ZP_INTERFACE_UNKNOWN:
    case ZP_INTERFACE_USB2:
    case ZP_INTERFACE_USB3:
        AddPage(new zpCDeviceInfoPreferencesPage(device));
        break;
    default:
        break;
    }
}

zpCDeviceSettingsEditor::~zpCDeviceSettingsEditor() = default;

void zpCDeviceSettingsEditor::Show(wxWindow* parent)
{
    // The subscription spans just the base class call: both the normal return and the catch block
    // end it, so no way out of Show leaves the handler subscribed.
    zpCDisconnectHandler::Subscribe();
    try
    {
        zpCPreferencesEditor::Show(parent);
    }
    catch (...)
    {
        zpCDisconnectHandler::Unsubscribe();
        throw;
    }
    zpCDisconnectHandler::Unsubscribe();
}

// The serial number comes from the disconnect handler, so nothing is asked of the device here. The
// message is modal, so the editor is dismissed only after the user has answered it.
void zpCDeviceSettingsEditor::OnDeviceDisconnected()
{
    zpCMessageBox message(
        nullptr,
        wxString::Format(
            _("Settings of the device \"%s\" not available any longer as the device was disconnected."),
            wxString::FromUTF8(GetDisconnectSerialNumber())),
        _("Tavrel: Device disconnected"), wxOK);
    message.ShowModal();
    Dismiss();
}
