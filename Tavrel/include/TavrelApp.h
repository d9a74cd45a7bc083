#pragma once
// The one application object: start-up in its fixed order, the command line, the
// single-instance check, the preferences, and the last word on exceptions that escape handlers.

#include <memory>

#include <wx/app.h>
#include <wx/string.h>

#include "CommandLineOptions.h"
#include "zpCPreferences.h"

class TavrelFrame;
class TooltipModalHook;
class wxSingleInstanceChecker;
namespace zpFactory::Mirvo
{
struct Settings;
}

class TavrelApp : public wxApp
{
public:
    TavrelApp();
    ~TavrelApp() override;

    // Without a display the start ends with a message on the terminal, where the user looks:
    // the toolkit's message box would end the program with a trap. With one, messages are shown
    // in windows from here on.
    bool Initialize(int& argc, wxChar** argv) override;
    wxAppTraits* CreateTraits() override;
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnExceptionInMainLoop() override;
    // Queued events and calls are run outside the toolkit's guard of event handlers; what
    // escapes them is reported here just the same.
    void ProcessPendingEvents() override;

    // Runs once, queued by OnInit, after the event loop has started. The command line's device
    // is chosen by a call it queues on the main frame (ApplyCommandLineOptions).
    void InitAfterStartup();

    // Applies a changed appearance, makes the record current, stores it and announces it.
    void UpdatePreferences(const zpCPreferences& preferences);

    // Start-up steps that window tests run on their own: the preferences from the store (a
    // first start writes the defaults), and the main frame.
    void InitPreferences();
    TavrelFrame* CreateMainFrame();
    // Lets the GUI thread's event loop serve the platform messages posted to this thread
    // (the local realm's device notifications reach its message-only window this way).
    void ConnectPlatformMessages();

    // The proxy settings of the web-service client, one object for the whole run: loaded at the
    // first call, edited by the preferences dialog, saved when the main frame goes.
    std::shared_ptr<zpFactory::Mirvo::Settings> GetMirvoSettings();

    TavrelFrame* GetMainFrame() const { return m_frame; }
    const zpCPreferences& GetPreferences() const { return *m_preferences; }
    const CommandLineOptions* GetCommandLineOptions() const { return m_options.get(); }

private:
    // The command line's device, and the profile and bitstream it loads.
    void ApplyCommandLineOptions();
    // Start-up steps that follow the command line, split out so that every exception they
    // throw ends up in one place.
    bool InitAfterCommandLine();

    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    TavrelFrame* m_frame = nullptr;
    std::unique_ptr<zpCPreferences> m_preferences;
    std::unique_ptr<CommandLineOptions> m_options;
    std::shared_ptr<zpFactory::Mirvo::Settings> m_mirvoSettings;
    std::unique_ptr<TooltipModalHook> m_tooltipHook;
};

wxDECLARE_APP(TavrelApp);

// Inside an exception handler: the message of a standard exception, "Unknown exception" for
// anything else (then *notStandard is set).
wxString GetCurrentExceptionMessage(bool* notStandard = nullptr);
