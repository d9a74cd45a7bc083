/*
 * Gives benchmarks a live wxWidgets session on GTK without running the toolkit's main loop, and
 * reads the X server's processor time from /proc. StartToolkit comes first: it opens the display
 * and sets the active loop that Settle pumps. XServerSeconds finds the server through that same
 * display and adds up its threads.
 */
#include "WindowBench.h"

#include "TavrelApp.h"

#include <benchmark/benchmark.h>

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include <gdk/gdkx.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zpWindowBench
{
namespace
{

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// The X server at the other end of the toolkit's connection, by the kernel's record of the
// socket's peer; 0 for a server that is not a process of this machine.
pid_t XServerProcess()
{
    GdkDisplay* display = gdk_display_get_default();
    // A GDK display may be a Wayland one, which has no Xlib connection to ask for a socket.
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    const int connection = ConnectionNumber(gdk_x11_display_get_xdisplay(display));
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return 0;
    return peer.pid;
}

// The nanoseconds a thread has run, the first field of its scheduler statistics.
bool AddThreadRunTime(const std::filesystem::path& thread, double& seconds)
{
    std::ifstream stats(thread / "schedstat");
    unsigned long long nanoseconds = 0;
    if (!(stats >> nanoseconds))
        return false;
    seconds += static_cast<double>(nanoseconds) * 1e-9;
    return true;
}

} // namespace

double XServerSeconds()
{
    // Looked up once, on the first call: a call before StartToolkit would fix 0 here and make
    // every later reading -1.
    static const pid_t server = XServerProcess();
    if (server <= 0)
        return -1;
    double seconds = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(server) + "/task";
    // A thread that ends between the listing and its read fails the whole reading, rather than
    // leaving the sum short.
    for (const auto& thread : std::filesystem::directory_iterator(tasks, error))
        if (!AddThreadRunTime(thread.path(), seconds))
            return -1;
    return error ? -1 : seconds;
}

void SyncWithXServer()
{
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
}

bool StartToolkit(const char* programPath)
{
    wxSetAssertHandler(nullptr);
    // Set before wxEntryStart, which uses an existing application object instead of creating one.
    wxApp::SetInstance(new TavrelApp);
    static char* path = const_cast<char*>(programPath);
    static char* wxArgv[] = {path, nullptr};
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, wxArgv))
        return false;
    // SetActiveTarget hands back the previous target, now the caller's to delete.
    delete wxLog::SetActiveTarget(new SilentLog);
    wxImage::AddHandler(new wxPNGHandler);
    wxXmlResource::Get()->InitAllHandlers();
    wxEventLoopBase::SetActive(wxTheApp->GetTraits()->CreateEventLoop());
    return true;
}

void Settle()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop->Pending())
        loop->Dispatch();
    // Idle work runs last because the events above may have scheduled windows for deletion.
    loop->ProcessIdle();
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zpWindowBench
