#pragma once
// The services of the window-test main: a running toolkit with the application object made
// but not started, an active event loop to pump, a log that captures instead of showing, an
// assertion handler that records, and a modal-dialog hook that answers dialogs by class.
//
// Two mains start it: the toolkit's own (tavrel_core_test_main, WindowTestMain.cpp beside
// this header), with a plain application object, for the tests of the windows' floors; and the
// shell's (tavrel_app_test_main in Tavrel/tests), with the program's application object and
// its resources, for the tests of the shell.

#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/string.h>

class wxApp;
class wxWindow;

namespace WindowTest
{

// What a test program's main starts: its application object, made before the toolkit starts,
// and the XML resources it adds once the toolkit's own handlers are in.
struct StartUp
{
    std::function<wxApp*()> makeApp;
    std::function<void()> addResources;
};
// Runs the program's tests on a started toolkit and ends it; what main returns.
int RunWindowTests(int argc, char** argv, const StartUp& startUp);

// XML resources of a floor that the program's start-up adds (the shell's start-up adds them all),
// for a test program of that floor on the toolkit's start-up: made at file scope, it adds them
// once the toolkit runs, before the first test.
class ResourcesAtStart
{
public:
    explicit ResourcesAtStart(void (*add)());
};

// Runs the event loop (events, queued calls, idle work) until the predicate holds or the time
// is up; returns the predicate's last answer.
bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);
// Runs the event loop for a while.
void Pump(int ms = 50);
// One round of the idle processing that the event loop runs when it has no events left: idle
// and update-UI events, delivered the way the program delivers them (to the windows marked for
// them). The toolkit updates only what a shown top-level window holds, so the window's top-level
// window is shown first.
void RunIdleProcessing(wxWindow* window);
// Clicks the button `id` among the windows of `parent` the way the toolkit does (a button event
// from the button); the test fails when there is no such window.
void ClickButton(wxWindow& parent, int id);

struct LogEntry
{
    wxLogLevel level;
    wxString text;
};
std::vector<LogEntry> CapturedLog();
void ClearLog();
// How many captured messages of the level contain the text.
int CountLog(wxLogLevel level, const wxString& text);

// Debug assertions that fired (their messages), from any thread.
std::vector<wxString> RecordedAsserts();
void ClearAsserts();

// Modal dialogs are answered without showing: by the answer given for their class (the
// toolkit's class name, such as "wxMessageDialog"), else wxID_CANCEL. The message of each
// message dialog is recorded, and for any dialog its title.
void AnswerDialogs(const wxString& className, int answer);
std::vector<wxString> RecordedDialogTexts();
void ClearDialogs();

// The temporary folder that HOME and the XDG folders point into for this test program.
const std::string& TestHome();
// The whole text of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The path of a program built beside the test programs (for start-up tests of Tavrel itself).
std::string BuiltProgram(const char* name);

// Waits until the X server shows the top-level window where the toolkit says it is: a mapped
// window of this program, of the window's size at its place (under a window manager: with its
// title), still there over several turns of the event loop. The toolkit's show event comes
// before the window is on the screen. True when it is, and where the screen is not X.
bool WaitUntilOnScreen(wxWindow* topLevel, int timeoutMs = 20000);

// The xdotool words that bring the X server's pointer to the point on the screen and wait until it
// is there, to be run with xdotool (other words may follow them). A pointer that is there already
// steps a pixel aside first: `mousemove --sync` waits its whole timeout for a move that never comes,
// and a window that came under a resting pointer has seen no motion of it, as a user's hand gives.
std::string PointerMoveWords(const wxPoint& point);

// Whether the X server shows a mapped top-level window of the process (another program, such as
// a start of Tavrel that a test runs); false where the screen is not X.
bool ShowsWindowOf(long pid);

// The X window of a mapped top-level window of the screen whose name is the title, or 0; other
// programs' windows that go while they are looked at are passed over. 0 where the screen is not X.
unsigned long FindShownWindow(const std::string& title);

// Where the X window of a top-level window (FindShownWindow's) stands on the screen, without the
// frame a window manager puts round it; an empty rectangle when it is not there.
wxRect ShownWindowRect(unsigned long window);

// The X window that takes the keys: under a window manager the one it made active
// (_NET_ACTIVE_WINDOW), else the one holding the X input focus; 0 when none does (the focus
// follows the pointer) and where the screen is not X. Compare it with FindShownWindow's.
unsigned long ActiveWindow();
// The X window that holds the X input focus, whatever a window manager calls active: the named
// window the focus is in; 0 when none holds it (the focus follows the pointer) and where the
// screen is not X.
unsigned long InputFocusWindow();

// What the screen shows in the rectangle (in screen coordinates), read from the X server after
// everything the program has drawn; an invalid image when the rectangle leaves the screen.
wxImage ReadScreen(const wxRect& rect);

// Saves what the screen shows of the window as <name>.png in the test artifact folder (the
// variable TAVREL_TEST_ARTIFACTS, else test-artifacts beside the test programs); the path, or
// empty when nothing could be taken.
std::string SaveScreenshot(wxWindow* window, const char* name);

// The warnings and critical messages GTK (and the libraries under it) printed since the start
// or the last clear, each as "<domain>: <message>". They still go to the test's output.
std::vector<std::string> GtkWarnings();
void ClearGtkWarnings();

// The children of the window that do not lie wholly inside its client area, each as its window
// name, its class and its rectangle: what such a child shows past the edge is cut off. A
// frame's status bar is not counted.
std::vector<std::string> ChildrenOutsideClientArea(wxWindow* window);
// The same of children that lie in the window's coordinates (a panel's components).
std::vector<std::string> ChildrenOutsideClientArea(wxWindow* window, const std::vector<wxWindow*>& children);

// Deletes the global configuration store and opens a fresh one on the test home, so a test
// starts from an empty or a prepared configuration file.
void ResetConfig();

// Adds the resource file's text to the toolkit's resources under the name, from memory, as a
// test's own fixture of dialogs and panels; true when the toolkit took it.
bool LoadResourceText(const std::string& name, const std::string& xrc);

} // namespace WindowTest
