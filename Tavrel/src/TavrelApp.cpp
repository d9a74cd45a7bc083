#include "TavrelApp.h"

#include <cstdio>
#include <exception>

#include <wx/apptrait.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include "platform/messages.h"
#include "zpCTavrelManager.h"
#include "zpFactory/mirvosettings.h"

#include "AppPaths.h"
#include "Appearance.h"
#include "CustomDevicesFile.h"
#include "IdleEvents.h"
#include "InitXmlResource.h"
#include "InstanceLock.h"
#include "TavrelFrame.h"
#include "TooltipModalHook.h"
#include "zpCConfigStore.h"
#include "zpCDeviceWindow.h"
#include "zpCDisconnectHandler.h"
#include "zpCFirmwareWiz.h"
#include "zpCMessageBox.h"

wxIMPLEMENT_APP_NO_MAIN(TavrelApp);

namespace
{
const char kAllowMultipleInstances[] = "AllowMultipleInstances";
const char kInstanceName[] = "TavrelApp";

// The frame that announces removals: the application's, or before start-up has made one (as in
// the window tests) the frame on top.
zpDeviceRemovedSignal* AnnouncingSignal()
{
    TavrelFrame* frame = wxGetApp().GetMainFrame();
    if (!frame)
        frame = dynamic_cast<TavrelFrame*>(wxTheApp->GetTopWindow());
    return frame ? &frame->deviceRemoved : nullptr;
}
} // namespace

wxString GetCurrentExceptionMessage(bool* notStandard)
{
    if (notStandard)
        *notStandard = false;
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        return wxString::FromUTF8(e.what());
    }
    catch (...)
    {
        if (notStandard)
            *notStandard = true;
        return "Unknown exception";
    }
}

// The record holds the defaults until start-up reads the stored preferences, so windows made
// before (as in the window tests) find one.
TavrelApp::TavrelApp()
    : m_preferences(std::make_unique<zpCPreferences>()), m_tooltipHook(std::make_unique<TooltipModalHook>())
{
    DeliverIdleEventsOnlyToMarkedWindows();
    m_tooltipHook->Register();
    zpCDisconnectHandler::SetSignalSource(&AnnouncingSignal);
    zpCFirmwareWiz::SetSettingsSource([this] { return *GetMirvoSettings(); });
}

TavrelApp::~TavrelApp()
{
    m_tooltipHook->Unregister();
    zpCFirmwareWiz::SetSettingsSource(nullptr);
    zpCDisconnectHandler::SetSignalSource(nullptr);
}

namespace
{
// The toolkit makes its log target through the traits whenever none is active, as at the end of
// its start-up, where it deletes the one active before: made here, every message of the running
// program reaches the user in a bounded box.
class TavrelAppTraits : public wxGUIAppTraits
{
public:
    wxLog* CreateLogTarget() override { return new zpCMessageBoxLog; }
};
} // namespace

wxAppTraits* TavrelApp::CreateTraits()
{
    return new TavrelAppTraits;
}

void TavrelApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    DeclareCommandLineOptions(parser);
}

bool TavrelApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    if (!wxApp::OnCmdLineParsed(parser))
        return false;
    if (auto options = ReadCommandLineOptions(parser))
        m_options = std::move(options);
    return true;
}

bool TavrelApp::Initialize(int& argc, wxChar** argv)
{
    // The log target is not set here: the toolkit deletes whatever target is active once this
    // returns, and makes the next one through the traits (see CreateTraits).
    if (wxApp::Initialize(argc, argv))
        return true;
    // The toolkit fails only when it cannot reach a display; it has said so in its own words.
    const wxString display = wxGetenv("DISPLAY");
    if (display.empty())
        std::fputs("Tavrel cannot start: no display is set (the variable DISPLAY is empty).\n", stderr);
    else
        std::fprintf(stderr,
                     "Tavrel cannot start: the display \"%s\" cannot be opened (no X server runs there, or "
                     "it refuses the connection).\n",
                     display.utf8_str().data());
    return false;
}

bool TavrelApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    try
    {
        return InitAfterCommandLine();
    }
    catch (...)
    {
        wxLogError("Program initialization failed: %s", GetCurrentExceptionMessage());
        return false;
    }
}

bool TavrelApp::InitAfterCommandLine()
{
    wxConfigBase::Set(zpCConfigStore::Open("Tavrel", "Zephlon").release());
    const bool allowMultiple = wxConfigBase::Get()->ReadBool(kAllowMultipleInstances, false);

    const wxString lockFolder = GetInstanceLockDirectory();
    RemoveStaleInstanceLock(InstanceLockPath(kInstanceName, lockFolder));
    wxString lockProblem;
    m_checker = TakeInstanceLock(kInstanceName, lockFolder, lockProblem);
    if (!allowMultiple)
    {
        if (!m_checker)
        {
            // The toolkit's default lock: the application's name and the user's, in the home folder.
            const wxString defaultName = GetAppName() + "-" + wxGetUserId();
            RemoveStaleInstanceLock(InstanceLockPath(defaultName, wxString()));
            m_checker = TakeInstanceLock(defaultName, wxString(), lockProblem);
        }
        if (!m_checker)
            ReportInstanceLockProblem(lockFolder, lockProblem);
        else if (m_checker->IsAnotherRunning())
            return false;
    }

    wxImage::AddHandler(new wxPNGHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);

    {
        // A first start that writes the defaults and then resets the appearance saves once.
        zpCConfigStore::Batch startup;
        InitPreferences();
        ConnectPlatformMessages();

        const AppearanceResult appearance =
            SetAppAppearance(GetAppearanceFromPreferences(m_preferences->Appearance));
        if (appearance != AppearanceResult::Ok)
        {
            m_preferences->Appearance = 0;
            m_preferences->Save();
        }
    }

    ReadCustomDevices();
    // An installed program keeps the remote-device library in a folder of its own, not beside
    // the executable where the device layer would look.
    zpCTavrelManager::SetRemoteLibraryDirectory(GetProgramLibraryDirectory().utf8_string());
    InitXmlResourceOnFirstUse();
    CreateMainFrame();

    CallAfter(&TavrelApp::InitAfterStartup);
    m_frame->Show();
    return true;
}

void TavrelApp::ConnectPlatformMessages()
{
    zpPlatform::EnsureMessageQueue();
    // The hook runs on the posting thread, which may be any thread: CallAfter is the toolkit's
    // thread-safe way to get the dispatch onto the GUI thread.
    zpPlatform::SetWakeHook([this] { CallAfter([] { zpPlatform::DispatchPendingMessages(); }); });
}

void TavrelApp::InitPreferences()
{
    m_preferences = std::make_unique<zpCPreferences>();
    m_preferences->Restore();
    // A first start writes the defaults, so the user finds every preference in the file.
    if (!zpCPreferences::IsStored())
        m_preferences->Save();
}

TavrelFrame* TavrelApp::CreateMainFrame()
{
    m_frame = new TavrelFrame;
    m_frame->Create();
    // The frame is the toolkit's to destroy; forget it when that happens.
    m_frame->Bind(wxEVT_DESTROY,
                  [this](wxWindowDestroyEvent& event)
                  {
                      if (event.GetEventObject() == m_frame)
                          m_frame = nullptr;
                      event.Skip();
                  });
    return m_frame;
}

std::shared_ptr<zpFactory::Mirvo::Settings> TavrelApp::GetMirvoSettings()
{
    if (!m_mirvoSettings)
        m_mirvoSettings = std::make_shared<zpFactory::Mirvo::Settings>(zpFactory::Mirvo::LoadMirvoSettings());
    return m_mirvoSettings;
}

void TavrelApp::InitAfterStartup()
{
    const std::string realm =
        m_options && !m_options->realm.empty() ? m_options->realm.utf8_string() : "local";
    std::vector<zpCDeviceWindow*> windows;
    if (m_frame->StartUsingRealm(realm, &windows))
        m_frame->ShowNewDeviceWindows(windows);
    // Whenever the command line gave options the device is chosen, with its errors, even for a
    // realm alone: several devices then end in the error naming the option to pick one.
    if (!m_options)
        return;
    // A remote realm reports the devices it has from a thread of its own, and those reports
    // wait in the main frame's queue of calls: the choice queued behind them sees them all.
    m_frame->CallAfter([this] { ApplyCommandLineOptions(); });
}

void TavrelApp::ApplyCommandLineOptions()
{
    if (!m_options || !m_frame)
        return;
    const std::map<std::string, wxWindow*> listed(m_frame->devices.begin(), m_frame->devices.end());
    auto* target = static_cast<zpCDeviceWindow*>(ChooseCommandLineDevice(listed, *m_options));
    // The profile first, then the bitstream.
    if (target && !m_options->profile.empty())
        target->GetProfileSession().LoadProfile(m_options->profile);
    if (target && !m_options->bitfile.empty())
        target->StartFPGADownload(m_options->bitfile);
    m_options.reset();
}

void TavrelApp::UpdatePreferences(const zpCPreferences& preferences)
{
    if (preferences.Appearance != m_preferences->Appearance)
    {
        // GTK switches at once or not at all: there is no change that waits for a restart.
        if (SetAppAppearance(GetAppearanceFromPreferences(preferences.Appearance)) != AppearanceResult::Ok)
            wxLogStatus("Sorry, the program appearance couldn't be changed.");
    }
    *m_preferences = preferences;
    m_preferences->Save();
    if (m_frame)
        m_frame->preferencesChanged(preferences);
}

int TavrelApp::OnExit()
{
    zpPlatform::SetWakeHook({});
    {
        // A lock file that cannot be removed now is removed by the next start: nothing to hold
        // the quit for.
        const wxLogNull quiet;
        m_checker.reset();
    }
    m_preferences.reset();
    return wxApp::OnExit();
}

bool TavrelApp::OnExceptionInMainLoop()
{
    bool notStandard = false;
    const wxString message = GetCurrentExceptionMessage(&notStandard);
    wxLogError(_("An unexpected error has occurred: %s"), message);
    return !notStandard;
}

void TavrelApp::ProcessPendingEvents()
{
    // Each round resumes with the events left after the one that threw.
    for (;;)
    {
        try
        {
            wxApp::ProcessPendingEvents();
            return;
        }
        catch (...)
        {
            if (OnExceptionInMainLoop())
                continue;
            // Not ours to handle: leave the event loop and let the exception end the program
            // there, rather than throwing it through the toolkit's C frames.
            if (!StoreCurrentException())
                throw;
            ExitMainLoop();
            return;
        }
    }
}
