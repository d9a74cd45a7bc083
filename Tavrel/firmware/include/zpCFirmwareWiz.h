#pragma once
// The firmware update wizard of a USB 3.0 device: sign-in to the Mirvo web service, the
// updates that apply to the device's firmware version, the download of the chosen update's
// asset bundle, its extraction into a private temporary folder and the update itself on a
// worker thread, whose result is reported back to the service.

#include "zpCDisconnectHandler.h"
#include "zpCTavrelMT.h"
#include "zpFactory/mirvoclient.h"
#include "zpFactory/mirvosettings.h"

#include <wx/wizard.h>

#include <functional>
#include <optional>

struct FirmwareWizardState;

class zpCFirmwareWiz : public wxWizard, private zpCDisconnectHandler
{
public:
    zpCFirmwareWiz(wxWindow* parent, const zpCTavrelMT& device);
    ~zpCFirmwareWiz() override;

    // Runs the wizard modally; std::logic_error "Device information not available" without a
    // device. True once it has ended.
    bool Run();

    // The updates the list shows at most: a list holds what a user can choose from, and one of any
    // length would hold the window thread while the control measures its rows.
    static constexpr std::size_t kMostListedUpdates = 1000;

    // For tests: the service the wizard's client reaches instead of the built-in one.
    static void SetTestEndpoint(std::optional<zpFactory::MirvoClient::TestEndpoint> endpoint);
    // Where the wizard's client takes the service settings from: the application's, which it
    // keeps for the run. Without a source they are read from the configuration each time.
    static void SetSettingsSource(std::function<zpFactory::Mirvo::Settings()> source);

private:
    void OnDeviceDisconnected() override;
    int GetOwnModalCount() const override { return 1; }
    // While an update runs, the window's close request (its close box, a window manager's close)
    // is refused: the run ends only once the update has given its result.
    void OnClose(wxCloseEvent& event);
    bool Updating() const;

    zpCTavrelMT m_device;
    // The pages' shared state while Run runs.
    FirmwareWizardState* m_state = nullptr;
};
