// The device window's script hooks: the script elements of a profile, its init and trigger
// scripts, and what the scripts reach through `zpUI` (debug log, message boxes).

#include "zpCDeviceWindow.h"

#include "zpCMessageBox.h"
#include "zpCScriptDebugLog.h"
#include "zpCScriptEngine.h"
#include "zpCScriptEvents.h"
#include "zpLiveObjects.h"
#include "zpObjectPointerArgument.h"

#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>

#include <algorithm>
#include <stdexcept>

void zpCDeviceWindow::LoadScriptCode(const wxString& name, const wxString& code)
{
    if (m_scriptEngine)
        m_scriptEngine->LoadScript(name.utf8_string(), code.utf8_string());
}

void zpCDeviceWindow::LoadScriptFile(const wxString& fileName)
{
    if (!m_scriptEngine)
        return;
    // The engine opens the file by the bytes of its name, which need not be UTF-8.
    const wxCharBuffer encoded = fileName.fn_str();
    m_scriptEngine->LoadScriptFile(encoded.data() ? std::string(encoded.data()) : fileName.utf8_string());
    if (m_fileWatcher)
        m_fileWatcher->Add(wxFileName::DirName(wxFileName(fileName).GetPathWithSep()), wxFSW_EVENT_MODIFY);
    m_profileFiles.push_back(fileName);
}

void zpCDeviceWindow::AddInitScript(const wxString& functionName)
{
    m_initScripts.push_back(functionName.utf8_string());
}

void zpCDeviceWindow::AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName)
{
    const bool subscribed =
        std::any_of(m_triggerScripts.begin(), m_triggerScripts.end(),
                    [endpoint](const TriggerScript& script) { return script.endpoint == endpoint; });
    if (!subscribed)
        zpCEventHandler::Subscribe(endpoint, TriggerOutEvent,
                                   [this](const Event& event) { OnTriggerScriptEvent(event); });
    m_triggerScripts.push_back({endpoint, bit, functionName.utf8_string()});
}

void zpCDeviceWindow::RunInitScripts()
{
    if (!m_scriptEngine)
        return;
    zpCTavrelMT::LockedDevice locked = m_device.Lock();
    zpCScriptEvent event;
    event.device = locked.get();
    const zpCLiveObjectScope live(&event);
    const ScriptValues args{MakeObjectPointerArgument(&event, "zpCScriptEvent *")};
    for (const std::string& function : m_initScripts)
    {
        try
        {
            ScriptValues results;
            m_scriptEngine->RunFunction(results, function, args);
        }
        catch (const std::exception& error)
        {
            LogErrorText(_("Profile was loaded, but its initialization script failed.\n\n") +
                         wxString::FromUTF8(error.what()));
            return;
        }
    }
}

void zpCDeviceWindow::OnTriggerScriptEvent(const zpCEventHandler::Event& fired)
{
    if (!m_scriptEngine)
        return;
    for (const TriggerScript& script : m_triggerScripts)
    {
        if (script.endpoint != fired.endpoint || !((fired.value >> (script.bit % 32)) & 1) ||
            !MayRunCallback(script.functionName))
            continue;
        zpCTriggerEvent event;
        event.device = fired.device;
        event.endpoint = script.endpoint;
        event.bit = script.bit;
        const zpCLiveObjectScope live(&event);
        try
        {
            ScriptValues results;
            m_scriptEngine->RunFunction(results, script.functionName,
                                        {MakeObjectPointerArgument(&event, "zpCTriggerEvent *")});
        }
        catch (const std::exception& error)
        {
            // The trigger fires again on every update cycle: one report per load, the rest in the
            // script debug log. A failure ends this event's delivery.
            const wxString message = wxString::FromUTF8(error.what());
            m_scriptLog->AddMessage(message);
            if (!m_triggerFailureReported)
            {
                m_triggerFailureReported = true;
                LogErrorText(_("An unexpected error has occurred: ") + message);
            }
            return;
        }
    }
}

void zpCDeviceWindow::ReportCallbackFailure(const std::string& function, const std::string& error)
{
    // A display component's callback fails on every update cycle: one report per function and
    // load, every failure in the script debug log.
    const wxString message = wxString::FromUTF8(error);
    m_scriptLog->AddMessage(message);
    if (m_reportedCallbacks.insert(function).second)
        LogErrorText(_("An unexpected error has occurred: ") + message);
}

bool zpCDeviceWindow::StopLongRunningScript(const std::string& script, uint64_t runningMilliseconds)
{
    // Every timer of the window may call into the engine (the update cycle runs the display
    // components' callbacks); the question's own event loop would run them.
    struct PausedTimer
    {
        wxTimer* timer;
        int interval;
        bool oneShot;
    };
    std::vector<PausedTimer> paused;
    for (wxTimer* timer : {&m_updateTimer, &m_sensorsTimer, &m_hostInterfaceTimer})
    {
        if (!timer->IsRunning())
            continue;
        paused.push_back({timer, timer->GetInterval(), timer->IsOneShot()});
        timer->Stop();
    }
    zpCMessageBox question(
        this,
        wxString::Format(_("The script \"%s\" has been running for %llu seconds, and Tavrel does not respond "
                           "while it runs.\n\nStop the script, or let it run on?"),
                         wxString::FromUTF8(script),
                         static_cast<unsigned long long>(runningMilliseconds / 1000)),
        "Tavrel Script", wxYES_NO | wxICON_QUESTION);
    question.SetYesNoLabels(_("&Stop the script"), _("&Let it run"));
    const bool stop = question.ShowModal() == wxID_YES;
    for (const PausedTimer& timer : paused)
        timer.timer->Start(timer.interval, timer.oneShot);
    if (stop && m_stoppedScripts.insert(script).second)
    {
        // A component's callback or a trigger script would come back at the next update and
        // hold the window again before the user could reach it.
        m_scriptLog->AddMessage(wxString::Format(
            _("The script \"%s\" was stopped by the user; it is not run again until its profile is "
              "loaded again."),
            wxString::FromUTF8(script)));
    }
    return stop;
}

bool zpCDeviceWindow::MayRunCallback(const std::string& function) const
{
    return m_stoppedScripts.count(function) == 0;
}

zpCPanel* zpCDeviceWindow::FindScriptPanel(const std::string& name) const
{
    return FindPanel(wxString(name.data(), wxConvLibc, name.size()));
}

void zpCDeviceWindow::OutputScriptDebugLog(const std::string& text) const
{
    m_scriptLog->AddMessage(wxString::FromUTF8(text));
}

void zpCDeviceWindow::ClearScriptDebugLog() const
{
    m_scriptLog->Clear();
}

int zpCDeviceWindow::MapMessageBoxResult(int dialogResult)
{
    switch (dialogResult)
    {
    case wxID_YES:
        return 2;
    case wxID_OK:
        return 4;
    case wxID_NO:
        return 8;
    default:
        return 16;
    }
}

int zpCDeviceWindow::ScriptMessageBox(const wxString& message, int style)
{
    zpCMessageBox dialog(this, message, "Tavrel Script", style);
    return MapMessageBoxResult(dialog.ShowModal());
}
