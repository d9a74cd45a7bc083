// The services of the window tests and the start of their programs, whichever application
// object a program starts.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "WindowTest.h"
#include "zpCConfigStore.h"

// Last: the X headers define short macro names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace WindowTest
{
namespace
{

std::mutex g_mutex;
std::vector<LogEntry> g_log;
std::vector<wxString> g_asserts;
std::vector<wxString> g_dialogTexts;
std::map<wxString, int> g_answers;
std::string g_home;
wxEventLoopBase* g_loop = nullptr;

class CapturingLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_log.push_back({level, msg});
    }
};

void RecordAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_asserts.push_back(msg.empty() ? cond : msg);
}

class AnsweringHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
            g_dialogTexts.push_back(message->GetMessage());
        else
            g_dialogTexts.push_back(dialog->GetTitle());
        auto answer = g_answers.find(dialog->GetClassInfo()->GetClassName());
        return answer == g_answers.end() ? wxID_CANCEL : answer->second;
    }
    void Exit(wxDialog*) override {}
};

void MakeTestHome(const char* program)
{
    char pattern[] = "/tmp/tavrel-window-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        std::abort();
    g_home = made;
    setenv("HOME", made, 1);
    for (auto [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"},
                                    {"XDG_CACHE_HOME", "/.cache"},
                                    {"XDG_RUNTIME_DIR", "/run"}})
    {
        const std::string path = g_home + folder;
        wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
        setenv(variable, path.c_str(), 1);
    }
    // No accessibility bus under Xvfb; without this GTK warns on every start.
    setenv("NO_AT_BRIDGE", "1", 1);
    // No session bus either: GTK's settings stay in memory instead of starting dconf's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    (void)program;
}

std::vector<std::string> g_gtkWarnings;

// GLib's structured log writer, looked up in the library the toolkit loads (no GLib headers
// here); every message of GLib, GTK and the libraries under them passes through it.
struct GLogField
{
    const char* key;
    const void* value;
    ptrdiff_t length;
};
using GLogWriterFunc = int (*)(int level, const GLogField* fields, size_t count, void* data);
constexpr int kGLogLevelCritical = 1 << 3;
constexpr int kGLogLevelWarning = 1 << 4;

std::string LogField(const GLogField* fields, size_t count, const char* key)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, key) == 0 && fields[i].value)
            return fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                        : std::string(static_cast<const char*>(fields[i].value),
                                                      static_cast<size_t>(fields[i].length));
    return {};
}

// Records GTK's warnings and critical messages, then writes them out as GLib would.
void RecordGtkWarnings()
{
    using SetWriter = void (*)(GLogWriterFunc, void*, void (*)(void*));
    static GLogWriterFunc writeDefault = nullptr;
    auto setWriter = reinterpret_cast<SetWriter>(dlsym(RTLD_DEFAULT, "g_log_set_writer_func"));
    writeDefault = reinterpret_cast<GLogWriterFunc>(dlsym(RTLD_DEFAULT, "g_log_writer_default"));
    if (!setWriter || !writeDefault)
        return;
    setWriter(
        [](int level, const GLogField* fields, size_t count, void* data)
        {
            if (level & (kGLogLevelCritical | kGLogLevelWarning))
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                g_gtkWarnings.push_back(LogField(fields, count, "GLIB_DOMAIN") + ": " +
                                        LogField(fields, count, "MESSAGE"));
            }
            return writeDefault(level, fields, count, data);
        },
        nullptr, nullptr);
}

// X errors in the scope go unreported: the windows of other programs on the same screen (other
// tests) may go while they are looked at, and the toolkit ends the program on an error it
// did not ask to ignore.
class XErrorsIgnored
{
public:
    explicit XErrorsIgnored(Display* display) : m_display(display)
    {
        XSync(m_display, False);
        m_previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XErrorsIgnored()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

// The bytes of a window property of 8-bit items, or the first item of one of 32-bit items
// (which Xlib hands out as longs); empty when the window has no such property.
std::string WindowProperty(Display* display, Window window, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return {};
    std::string value;
    if (format == 8)
        value.assign(reinterpret_cast<const char*>(data), count);
    else if (format == 32 && count > 0)
        value = std::to_string(*reinterpret_cast<const long*>(data));
    XFree(data);
    return value;
}

// Whether a viewable window of the process, among the window's children and theirs down to
// `depth` levels (under a window manager the program's windows sit in frames), is one that
// `accept` takes; it is told whether the window sits in a frame. The windows of the process are
// not searched further down.
using AcceptWindow = std::function<bool(Window, const XWindowAttributes&, bool framed)>;
bool FindsWindowOf(Display* display, Window window, const std::string& pid, int depth,
                   const AcceptWindow& accept)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (WindowProperty(display, children[i], "_NET_WM_PID") == pid)
            found = accept(children[i], attributes, window != root);
        else if (depth > 1)
            found = FindsWindowOf(display, children[i], pid, depth - 1, accept);
    }
    if (children)
        XFree(children);
    return found;
}

// Whether a window of this program with the title is mapped and, where there is no window
// manager, at the place and of the size given.
bool IsOnScreen(Display* display, const wxString& title, const wxRect& rect)
{
    const Window root = DefaultRootWindow(display);
    return FindsWindowOf(
        display, root, std::to_string(getpid()), 2,
        [&](Window window, const XWindowAttributes& attributes, bool framed)
        {
            int x = 0;
            int y = 0;
            Window child = 0;
            XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
            return wxRect(x, y, attributes.width, attributes.height) == rect ||
                   (framed && wxString::FromUTF8(WindowProperty(display, window, "_NET_WM_NAME")) == title);
        });
}

} // namespace

// What the screen shows in the rectangle. On X the pixels are read from the server on the
// toolkit's own connection, so they come after everything the program has drawn; the toolkit's
// screen device context keeps the first picture it reads and gives it back ever after.
wxImage ReadScreen(const wxRect& rect)
{
    if (Display* display = wxGetX11Display())
    {
        const wxRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)),
                            DisplayHeight(display, DefaultScreen(display)));
        const wxRect visible = rect.Intersect(screen);
        if (visible != rect)
            return {};
        XErrorsIgnored ignored(display);
        XImage* pixels = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, rect.width,
                                   rect.height, AllPlanes, ZPixmap);
        if (!pixels)
            return {};
        // The channel of a mask: how far to shift the pixel right and the largest value left.
        auto channel = [](unsigned long mask, unsigned long pixel)
        {
            if (!mask)
                return static_cast<unsigned char>(0);
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long top = mask >> shift;
            return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
        };
        wxImage image(rect.width, rect.height, false);
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x)
            {
                const unsigned long pixel = XGetPixel(pixels, x, y);
                image.SetRGB(x, y, channel(pixels->red_mask, pixel), channel(pixels->green_mask, pixel),
                             channel(pixels->blue_mask, pixel));
            }
        XDestroyImage(pixels);
        return image;
    }
    wxBitmap shot(rect.GetSize());
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        // Inside a modal dialog its own loop runs and only that one may dispatch.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive() ? wxEventLoopBase::GetActive() : g_loop;
        while (loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        loop->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunIdleProcessing(wxWindow* window)
{
    wxWindow* top = wxGetTopLevelParent(window);
    if (top && !top->IsShown())
        top->Show();
    wxTheApp->ProcessIdle();
}

void ClickButton(wxWindow& parent, int id)
{
    wxWindow* button = parent.FindWindow(id);
    if (!button)
    {
        ADD_FAILURE() << "no window " << id << " to click";
        return;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

void Pump(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, ms + 1000);
}

std::vector<LogEntry> CapturedLog()
{
    wxLog::FlushActive();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_log;
}

void ClearLog()
{
    wxLog::FlushActive();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

int CountLog(wxLogLevel level, const wxString& text)
{
    int count = 0;
    for (const LogEntry& entry : CapturedLog())
        if (entry.level == level && entry.text.Contains(text))
            ++count;
    return count;
}

std::vector<wxString> RecordedAsserts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_asserts;
}

void ClearAsserts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_asserts.clear();
}

void AnswerDialogs(const wxString& className, int answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers[className] = answer;
}

std::vector<wxString> RecordedDialogTexts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_dialogTexts;
}

void ClearDialogs()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dialogTexts.clear();
    g_answers.clear();
}

const std::string& TestHome()
{
    return g_home;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PointerMoveWords(const wxPoint& point)
{
    const auto move = [](const wxPoint& to)
    { return "mousemove --sync " + std::to_string(to.x) + " " + std::to_string(to.y); };
    if (wxGetMousePosition() != point)
        return move(point);
    const wxPoint aside = point.x > 0 ? point - wxPoint(1, 0) : point + wxPoint(1, 0);
    return move(aside) + " " + move(point);
}

std::string BuiltProgram(const char* name)
{
    return (wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/" + name).utf8_string();
}

bool WaitUntilOnScreen(wxWindow* topLevel, int timeoutMs)
{
    Display* display = wxGetX11Display();
    if (!display)
        return true;
    int still = 0;
    wxRect last;
    return PumpUntil(
        [&]
        {
            Pump(40);
            const wxRect now = topLevel->GetScreenRect();
            bool shown = topLevel->IsShown();
            if (shown)
            {
                XErrorsIgnored ignored(display);
                shown = IsOnScreen(display, topLevel->GetLabel(), now);
            }
            still = shown && now == last ? still + 1 : 0;
            last = now;
            return still >= 5;
        },
        timeoutMs);
}

bool ShowsWindowOf(long pid)
{
    Display* display = wxGetX11Display();
    if (!display)
        return false;
    XErrorsIgnored ignored(display);
    return FindsWindowOf(display, DefaultRootWindow(display), std::to_string(pid), 2,
                         [](Window, const XWindowAttributes&, bool) { return true; });
}

namespace
{
// The topmost mapped window below `parent`, `depth` levels deep at most, whose name is the title.
Window FindNamedWindow(Display* display, Window parent, const std::string& title, int depth)
{
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = count; i-- > 0 && !found;)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name)
        {
            if (title == name)
                found = children[i];
            XFree(name);
        }
        if (!found && depth > 1)
            found = FindNamedWindow(display, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}
} // namespace

unsigned long FindShownWindow(const std::string& title)
{
    Display* display = wxGetX11Display();
    if (!display)
        return 0;
    XErrorsIgnored ignored(display);
    // A window manager puts each top-level window into a frame of its own, a level or two down.
    return FindNamedWindow(display, DefaultRootWindow(display), title, 3);
}

wxRect ShownWindowRect(unsigned long window)
{
    Display* display = wxGetX11Display();
    if (!display || !window)
        return {};
    XErrorsIgnored ignored(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return wxRect(x, y, attributes.width, attributes.height);
}

namespace
{

// The named window that holds the X input focus: the toolkit may focus a window of its own inside
// the top-level window.
unsigned long FocusHolder(Display* display)
{
    const Window root = DefaultRootWindow(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    while (focus != None && focus != PointerRoot && focus != root)
    {
        char* name = nullptr;
        if (XFetchName(display, focus, &name) && name)
        {
            XFree(name);
            return focus;
        }
        Window parentOf = None;
        Window rootOf = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, focus, &rootOf, &parentOf, &children, &childCount))
            return 0;
        if (children)
            XFree(children);
        focus = parentOf;
    }
    return 0;
}

} // namespace

unsigned long ActiveWindow()
{
    Display* display = wxGetX11Display();
    if (!display)
        return 0;
    XErrorsIgnored ignored(display);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &left, &data) == Success &&
        data)
    {
        const unsigned long window = count == 1 && format == 32 ? *reinterpret_cast<unsigned long*>(data) : 0;
        XFree(data);
        if (type == XA_WINDOW)
            return window;
    }
    return FocusHolder(display);
}

unsigned long InputFocusWindow()
{
    Display* display = wxGetX11Display();
    if (!display)
        return 0;
    XErrorsIgnored ignored(display);
    return FocusHolder(display);
}

std::string SaveScreenshot(wxWindow* window, const char* name)
{
    wxString folder = wxGetenv("TAVREL_TEST_ARTIFACTS");
    if (folder.empty())
        folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/test-artifacts";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    const wxRect rect = window->GetScreenRect();
    if (rect.IsEmpty())
        return {};
    const wxImage shot = ReadScreen(rect);
    if (!shot.IsOk())
        return {};
    const wxString path = folder + "/" + name + ".png";
    return shot.SaveFile(path, wxBITMAP_TYPE_PNG) ? path.utf8_string() : std::string();
}

std::vector<std::string> GtkWarnings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_gtkWarnings;
}

void ClearGtkWarnings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_gtkWarnings.clear();
}

std::vector<std::string> ChildrenOutsideClientArea(wxWindow* window)
{
    return ChildrenOutsideClientArea(window, {window->GetChildren().begin(), window->GetChildren().end()});
}

std::vector<std::string> ChildrenOutsideClientArea(wxWindow* window, const std::vector<wxWindow*>& children)
{
    std::vector<std::string> outside;
    const wxRect client(window->GetClientSize());
    for (wxWindow* child : children)
    {
        // A frame's status bar lies below its client area by design.
        if (child->IsTopLevel() || !child->IsShown() || dynamic_cast<wxStatusBar*>(child))
            continue;
        const wxRect rect = child->GetRect();
        if (!client.Contains(rect))
            outside.push_back(wxString::Format("%s (%s) at %d,%d size %dx%d", child->GetName(),
                                               child->GetClassInfo()->GetClassName(), rect.x, rect.y,
                                               rect.width, rect.height)
                                  .utf8_string());
    }
    return outside;
}

bool LoadResourceText(const std::string& name, const std::string& xrc)
{
    if (!wxFileSystem::HasHandlerForPath("memory:x"))
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
    wxMemoryFSHandler::AddFileWithMimeType(name, xrc.data(), xrc.size(), "text/xml");
    return wxXmlResource::Get()->Load("memory:" + name);
}

void ResetConfig()
{
    delete wxConfigBase::Set(nullptr);
    wxConfigBase::Set(zpCConfigStore::Open("Tavrel", "Zephlon").release());
}

// Starts this test program again from the beginning, a few times at most. When a burst of test
// programs comes up together on a shared Xvfb, the toolkit sometimes fails to open a display that
// the very next start opens; a fresh process is the one clean way to try the toolkit again.
// Returns only when the attempts are used up or the program cannot be started again.
void StartAgain(char** originalArgv)
{
    constexpr const char* attemptVariable = "TAVREL_WINDOW_TEST_START_ATTEMPT";
    constexpr int attempts = 5;
    const char* previous = std::getenv(attemptVariable);
    const int attempt = previous ? std::atoi(previous) + 1 : 1;
    if (attempt >= attempts)
        return;
    setenv(attemptVariable, std::to_string(attempt).c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    execv("/proc/self/exe", originalArgv);
}

ResourcesAtStart::ResourcesAtStart(void (*add)())
{
    class AddResources : public testing::Environment
    {
    public:
        explicit AddResources(void (*add)()) : m_add(add) {}
        void SetUp() override { m_add(); }

    private:
        void (*m_add)();
    };
    testing::AddGlobalTestEnvironment(new AddResources(add));
}

} // namespace WindowTest

int WindowTest::RunWindowTests(int argc, char** argv, const StartUp& startUp)
{
    // gtest takes its flags out of argv; a fresh start needs them all.
    std::vector<char*> originalArgv(argv, argv + argc + 1);
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests happens at build time, where there may be no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    WindowTest::MakeTestHome(argv[0]);
    // Before the toolkit starts GTK: the writer can be set once only, ahead of GTK's messages.
    WindowTest::RecordGtkWarnings();

    wxSetAssertHandler(WindowTest::RecordAssert);
    wxApp::SetInstance(startUp.makeApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    // The toolkit's own reason, should it fail, goes to the test's output.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxEntryStart(wxArgc, wxArgv))
    {
        wxFileName::Rmdir(WindowTest::TestHome(), wxPATH_RMDIR_RECURSIVE);
        WindowTest::StartAgain(originalArgv.data());
        fprintf(stderr, "The toolkit cannot start\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new WindowTest::CapturingLog);
    wxLog::SetLogLevel(wxLOG_Info);
    WindowTest::AnsweringHook hook;
    hook.Register();

    // What start-up gives every window: images, the configuration store and the resources.
    wxImage::AddHandler(new wxPNGHandler);
    WindowTest::ResetConfig();
    wxXmlResource::Get()->InitAllHandlers();
    if (startUp.addResources)
        startUp.addResources();

    int result;
    {
        wxEventLoopBase* loop = wxTheApp->GetTraits()->CreateEventLoop();
        WindowTest::g_loop = loop;
        wxEventLoopActivator activate(loop);
        result = RUN_ALL_TESTS();
        // Windows a test left behind go before the toolkit.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        WindowTest::Pump(50);
        WindowTest::g_loop = nullptr;
        delete loop;
    }
    hook.Unregister();
    wxEntryCleanup();
    wxFileName::Rmdir(WindowTest::TestHome(), wxPATH_RMDIR_RECURSIVE);
    return result;
}
