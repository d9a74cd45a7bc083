#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "WindowTest.h"

namespace
{

using WindowTest::ReadFile;

// Generous for a loaded machine: what is checked is that it happens, not how long it took.
constexpr int kStartTimeoutMs = 60000;

// One run of the program (or of a script that ends in it) with the given environment and the
// test's display; its output goes to a file.
class Program
{
public:
    Program(std::vector<std::string> args, std::vector<std::string> env, const std::string& output,
            const std::string& program = WindowTest::BuiltProgram("Tavrel"))
        : m_output(output)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            freopen(m_output.c_str(), "w", stdout);
            dup2(fileno(stdout), fileno(stderr));
            for (const std::string& assignment : env)
                putenv(strdup(assignment.c_str())); // a name without a value unsets the variable
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        m_started = m_pid;
    }
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit code (128 and the number of a signal that ended it), or -1 when it still runs
    // after the time.
    int WaitForExit(int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 20)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(20000);
        }
        return -1;
    }
    // Ends it at once, with no chance to clean up, as a crash or `kill -9` does.
    void Kill()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t Pid() const { return m_started; }
    std::string Output() const { return ReadFile(m_output); }

private:
    pid_t m_pid = -1;
    pid_t m_started = -1;
    std::string m_output;
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        usleep(20000);
    }
    return false;
}

// A display number with no server, far above those that servers choose for themselves (they count
// up from 0; xvfb-run from 99), so no server of a test running beside this one comes up on it.
int AbsentDisplayNumber()
{
    int number = 5000 + getpid() % 1000;
    while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0 ||
           access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0)
        ++number;
    return number;
}

// A private X server on a display it chooses itself: a number worked out beforehand can be taken
// by a test starting its server at the same moment, and the two then share one server.
class PrivateServer
{
public:
    PrivateServer(std::vector<std::string> args, const std::string& output)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        // The server writes its display number to the write end, which the child inherits. Without
        // -noreset it starts itself over each time its last client goes, and a program connecting in
        // that moment (the program under test while a search for its windows comes and goes) is
        // refused.
        args.insert(args.begin(), {"-displayfd", std::to_string(ends[1]), "-noreset"});
        m_server = std::make_unique<Program>(args, std::vector<std::string>{}, output, "/usr/bin/Xvfb");
        close(ends[1]);
        m_number = ReadNumber(ends[0]);
        close(ends[0]);
    }
    // Ended with a signal the server handles, so that it removes its lock and socket.
    ~PrivateServer()
    {
        if (m_server && m_server->WaitForExit(0) == -1)
        {
            kill(m_server->Pid(), SIGTERM);
            m_server->WaitForExit(5000);
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Started() const { return m_number >= 0; }
    std::string Display() const { return ":" + std::to_string(m_number); }
    int Number() const { return m_number; }
    std::string Output() const { return m_server ? m_server->Output() : "no server started"; }

private:
    // The number and its newline, or -1 when the server ends or says nothing in time.
    static int ReadNumber(int fd)
    {
        std::string text;
        for (int waited = 0; waited <= kStartTimeoutMs; waited += 20)
        {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            char c = 0;
            if (read(fd, &c, 1) != 1)
                return -1;
            if (c == '\n')
                return text.empty() ? -1 : std::stoi(text);
            text += c;
        }
        return -1;
    }

    std::unique_ptr<Program> m_server;
    int m_number = -1;
};

// Every test starts the program with a home folder of its own, so what one start leaves (its
// lock, its configuration) never meets another test's start.
class Startup : public testing::Test
{
protected:
    void SetUp() override
    {
        home = WindowTest::TestHome() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* folder : {"/.config", "/.local/share", "/.cache", "/run"})
            wxFileName::Mkdir(home + folder, 0700, wxPATH_MKDIR_FULL);
    }

    std::unique_ptr<Program> Start(std::vector<std::string> args, std::vector<std::string> env = {},
                                   const std::string& program = WindowTest::BuiltProgram("Tavrel"))
    {
        std::vector<std::string> all = {
            "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR=" + home + "/run"};
        all.insert(all.end(), env.begin(), env.end());
        const std::string output = home + "/run" + std::to_string(++m_runs) + ".out";
        return std::make_unique<Program>(std::move(args), std::move(all), output, program);
    }

    // Whether the start has come as far as showing its main window.
    static bool WaitUntilShown(const Program& program)
    {
        return WaitFor([&] { return WindowTest::ShowsWindowOf(program.Pid()); }, kStartTimeoutMs);
    }

    std::string ConfigFolder() const { return home + "/.config/Tavrel"; }
    std::string ConfigFile() const { return ConfigFolder() + "/Tavrel.conf"; }
    std::string LockFile() const { return ConfigFolder() + "/TavrelApp"; }

    std::string home;

private:
    int m_runs = 0;
};

// How many times a file of the folder was put in place whole by a rename, and how many times it
// was written in place, as inotify saw it.
struct FileWrites
{
    int replaced = 0;
    int writtenInPlace = 0;
};

class FolderWatch
{
public:
    explicit FolderWatch(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWatch() { close(m_fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    FileWrites WritesOf(const std::string& name)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name)
                {
                    m_writes.replaced += (event->mask & IN_MOVED_TO) != 0;
                    m_writes.writtenInPlace += (event->mask & IN_CLOSE_WRITE) != 0;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return m_writes;
    }

private:
    int m_fd;
    FileWrites m_writes;
};

TEST_F(Startup, FirstStartWritesThePreferencesWithTheirDefaultsInOneSave)
{
    wxFileName::Mkdir(ConfigFolder(), 0700, wxPATH_MKDIR_FULL);
    FolderWatch watch(ConfigFolder());
    auto first = Start({});
    ASSERT_TRUE(WaitUntilShown(*first)) << first->Output();
    // Whatever start-up still does once the window is there has its chance to write too.
    usleep(500000);
    const FileWrites writes = watch.WritesOf("Tavrel.conf");
    EXPECT_EQ(writes.replaced, 1);
    EXPECT_EQ(writes.writtenInPlace, 0);

    const std::string config = ReadFile(ConfigFile());
    for (const char* line : {"[Preferences]", "ConfigPLLBeforeDownload=1", "WireUpdateInterval=1",
                             "ShowPanelsInTaskbar=0", "AsynchronousTransfers=1", "Appearance=0"})
        EXPECT_NE(config.find(line), std::string::npos) << line;
    EXPECT_EQ(first->WaitForExit(0), -1) << "the program keeps running";
}

TEST_F(Startup, SecondInstanceExitsSilentlyUnlessSeveralAreAllowed)
{
    auto first = Start({});
    ASSERT_TRUE(WaitUntilShown(*first)) << first->Output();

    auto second = Start({});
    EXPECT_EQ(second->WaitForExit(kStartTimeoutMs), 255)
        << "the second instance ends by itself, as a failure";
    EXPECT_EQ(second->Output(), "") << "and says nothing";
    EXPECT_EQ(first->WaitForExit(0), -1) << "the first one goes on";

    const std::string config = ReadFile(ConfigFile());
    std::ofstream(ConfigFile()) << "AllowMultipleInstances=1\n" << config;
    auto third = Start({});
    EXPECT_TRUE(WaitUntilShown(*third)) << "with several allowed both run: " << third->Output();
    EXPECT_EQ(first->WaitForExit(0), -1);
}

// The check is made beside the settings, so a start finds the running instance whatever either
// start's environment says of the runtime folder.
TEST_F(Startup, TheSecondInstanceOnTheSameSettingsExitsWhateverItsRuntimeFolder)
{
    wxFileName::Mkdir(home + "/other-run", 0700, wxPATH_MKDIR_FULL);
    struct Case
    {
        const char* what;
        std::vector<std::string> first, second; // changes to the environment; a bare name unsets
    };
    const Case cases[] = {
        {"the second without a runtime folder", {}, {"XDG_RUNTIME_DIR"}},
        {"the first without a runtime folder", {"XDG_RUNTIME_DIR"}, {}},
        {"each with a runtime folder of its own", {}, {"XDG_RUNTIME_DIR=" + home + "/other-run"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto first = Start({}, c.first);
        ASSERT_TRUE(WaitUntilShown(*first)) << first->Output();
        auto second = Start({}, c.second);
        EXPECT_NE(second->WaitForExit(kStartTimeoutMs), -1) << "the second instance ends by itself";
        EXPECT_EQ(first->WaitForExit(0), -1) << "the first one goes on";
        first->Kill();
    }
}

// An instance killed without warning leaves its lock file, with its process number in it.
TEST_F(Startup, ALockLeftByAKilledInstanceNeverStopsTheNextStart)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string& lock)> change;
    };
    const Case cases[] = {
        {"as the killed instance left it", [](const std::string&) {}},
        // After a restart, or with many processes coming and going, the number is soon another's.
        {"its process number now another process's",
         [](const std::string& lock) { std::ofstream(lock) << getpid() << '\0'; }},
        {"killed before it wrote its number", [](const std::string& lock) { std::ofstream{lock}; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto killed = Start({});
        ASSERT_TRUE(WaitUntilShown(*killed)) << killed->Output();
        killed->Kill();
        ASSERT_EQ(access(LockFile().c_str(), F_OK), 0) << "the lock stays behind";
        c.change(LockFile());

        auto next = Start({});
        EXPECT_TRUE(WaitUntilShown(*next)) << next->Output();
        EXPECT_EQ(std::string(ReadFile(LockFile()).c_str()), std::to_string(next->Pid()))
            << "the new start holds the lock";
        next->Kill();
    }
}

// The toolkit goes on without a display and would end the program with a trap at its first
// window; the user gets a message and a failure instead.
TEST_F(Startup, WithoutADisplayItEndsWithAMessageAndAFailure)
{
    // A server that takes only connections with its cookie, which the program does not have.
    // The server takes every cookie of its file, whatever display the entry names, so the cookie
    // is there before the server has chosen its display.
    const std::string cookies = home + "/server-cookies";
    std::ofstream{cookies};
    const std::string addCookie = "xauth -f '" + cookies + "' add :0 . 0123456789abcdef0123456789abcdef";
    ASSERT_EQ(std::system(addCookie.c_str()), 0);
    PrivateServer server({"-auth", cookies, "-nolisten", "tcp"}, home + "/refusing-server.txt");
    ASSERT_TRUE(server.Started()) << server.Output();
    const int refusing = server.Number();
    const int absent = AbsentDisplayNumber();

    struct Case
    {
        const char* what;
        std::string display;
        std::string says;
    };
    const Case cases[] = {
        {"no X server there", ":" + std::to_string(absent),
         "Tavrel cannot start: the display \":" + std::to_string(absent) + "\" cannot be opened"},
        {"a server that refuses the connection", ":" + std::to_string(refusing),
         "Tavrel cannot start: the display \":" + std::to_string(refusing) + "\" cannot be opened"},
        {"no display set", "", "Tavrel cannot start: no display is set"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto program = Start({}, {"DISPLAY=" + c.display, "XAUTHORITY=" + home + "/no-cookies"});
        EXPECT_EQ(program->WaitForExit(kStartTimeoutMs), 255);
        const std::string output = program->Output();
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("Gtk-ERROR"), std::string::npos) << output;
    }
}

TEST_F(Startup, HelpAndMalformedCommandLinesShowTheUsageAndFail)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Case& c :
         {Case{{"--help"}, "--load-profile=<str>"}, Case{{"--bogus"}, "Unknown long option 'bogus'"},
          Case{{"--realm"}, "Option 'realm' requires a value."}})
    {
        auto program = Start(c.args);
        EXPECT_EQ(program->WaitForExit(kStartTimeoutMs), 255) << c.args[0];
        const std::string output = program->Output();
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find("Usage: Tavrel"), std::string::npos) << output;
    }
}

TEST_F(Startup, AppearanceThatCannotBeSetIsResetToTheSystems)
{
    wxFileName::Mkdir(ConfigFolder(), 0700, wxPATH_MKDIR_FULL);
    std::ofstream(ConfigFile()) << "[Preferences]\nAppearance=2\n";
    auto program = Start({}, {"GTK_THEME=Adwaita"});
    ASSERT_TRUE(WaitUntilShown(*program)) << program->Output();
    EXPECT_NE(ReadFile(ConfigFile()).find("Appearance=0"), std::string::npos) << ReadFile(ConfigFile());
}

// The names of the top-level windows a display shows, from the X server's window tree.
std::string WindowTree(const std::string& display, const std::string& folder)
{
    const std::string tree = folder + "/window-tree.txt";
    const std::string command = "DISPLAY=" + display + " xwininfo -root -tree > '" + tree + "' 2>&1";
    return std::system(command.c_str()) == 0 ? ReadFile(tree) : "xwininfo failed: " + ReadFile(tree);
}

// What GTK and the libraries under it print when something is wrong in the program's windows
// or in how it was started (dconf's when it has no settings backend).
bool HasToolkitWarnings(const std::string& output)
{
    for (const char* mark : {"-CRITICAL **", "-WARNING **", "dconf"})
        if (output.find(mark) != std::string::npos)
            return true;
    return false;
}

// The README's `make run` commands, each on a desktop with a window manager: the windows the
// program opens, no message box at start, and nothing printed by the toolkit.
TEST_F(Startup, TheReadmesRunCommandsStartCleanlyOnADesktop)
{
    // A screen of its own: the tests running beside this one show their windows on the shared
    // display, and their messages must not count as this start-up's.
    PrivateServer screen({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, home + "/screen.txt");
    ASSERT_TRUE(screen.Started()) << screen.Output();
    const std::string display = screen.Display();
    auto manager = Start({"--sm-disable"}, {"DISPLAY=" + display}, "/usr/bin/openbox");
    const std::string managerCheck =
        "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    ASSERT_TRUE(WaitFor([&] { return std::system(managerCheck.c_str()) == 0; }, kStartTimeoutMs))
        << manager->Output();

    struct Case
    {
        const char* what;
        std::vector<std::string> variables; // besides the display
        std::vector<std::string> windows;   // the titles shown, as xwininfo quotes them
    };
    // The variables the script reads are set empty unless the case gives them, as on a fresh shell.
    const Case cases[] = {
        {"make run: the demo",
         {"zpTR_REALM=", "TAVREL_SIM_BOARDS="},
         {"\"Zephlon Tavrel\"", "\"Demo: counter\""}},
        {"a boards file with several boards",
         {"zpTR_REALM=", "TAVREL_SIM_BOARDS=" TAVREL_SOURCE_DIR "/tools/sim-boards.toml"},
         {"\"Zephlon Tavrel\""}},
        {"the test realm", {"zpTR_REALM=test", "TAVREL_SIM_BOARDS="}, {"\"Zephlon Tavrel\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> variables = c.variables;
        variables.push_back("DISPLAY=" + display);
        auto run = Start({TAVREL_BUILD_DIR}, variables, TAVREL_SOURCE_DIR "/tools/run.sh");
        auto allShown = [&](const std::string& tree)
        {
            return std::all_of(c.windows.begin(), c.windows.end(),
                               [&](const std::string& name) { return tree.find(name) != std::string::npos; });
        };
        // Generous for a loaded machine; the tree is what is checked, not how long it took.
        std::string tree;
        for (int attempt = 0; attempt < 450 && !allShown(tree); ++attempt)
        {
            usleep(200000);
            tree = WindowTree(display, home);
        }
        EXPECT_TRUE(allShown(tree)) << tree << "\n" << run->Output();
        // Time for a message of the start-up to come up.
        usleep(1500000);
        tree = WindowTree(display, home);
        for (const char* dialog : {"Tavrel Error\"", "Tavrel Warning\""})
            EXPECT_EQ(tree.find(dialog), std::string::npos)
                << "no message at start: " << tree << run->Output();
        EXPECT_FALSE(HasToolkitWarnings(run->Output())) << run->Output();
        EXPECT_EQ(run->WaitForExit(0), -1) << "the program keeps running: " << run->Output();
        // The next case starts afresh; its instance must not meet this one's.
        run->Kill();
    }
}

// What a command prints on its standard output.
std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

// A value of xwininfo's description of a window ("  Width: 400"), or -1.
long WindowValue(const std::string& description, const std::string& name)
{
    const size_t at = description.find("  " + name + ": ");
    return at == std::string::npos ? -1 : std::stol(description.substr(at + name.size() + 4));
}

// Messages of any length, as the running program meets them: a settings file of junk at start and
// a panel's init script that fails with a huge text. Each gives a box that fits the screen and
// closes with Return, and the whole text goes to standard error.
TEST_F(Startup, HugeMessagesGiveABoxThatFitsTheScreenClosesWithReturnAndReachStandardError)
{
    PrivateServer screen({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, home + "/screen.txt");
    ASSERT_TRUE(screen.Started()) << screen.Output();
    const std::string display = "DISPLAY=" + screen.Display();

    // 1,700 lines of junk, about 100 kB, none of them a setting.
    std::string junk;
    uint32_t seed = 12345;
    for (int line = 0; line < 1700; ++line)
    {
        for (int i = 0; i < 58; ++i)
        {
            seed = seed * 1103515245 + 12345;
            const char c = static_cast<char>('!' + (seed >> 16) % 94);
            junk += std::string_view("=[#;\\\"'").find(c) == std::string_view::npos ? c : 'j';
        }
        junk += '\n';
    }
    const std::string panel = home + "/failing.xtr";
    std::ofstream(panel)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource version=\"3.0.0.0\">\n"
           "<object class=\"zpProfile\"><object class=\"zpScriptFile\"><file>failing.lua</file>"
           "</object><object class=\"zpInitScript\"><functionname>Started</functionname></object>"
           "</object>\n<object class=\"zpPanel\" name=\"panel1\"><title>Failing</title><size>200,100</size>"
           "</object>\n</resource>\n";
    std::ofstream(home + "/failing.lua")
        << "function Started()\n  error(string.rep(\"E\", 10 * 1024 * 1024))\nend\n";

    struct Case
    {
        const char* what;
        std::string settings; // the settings file's content, when there is one
        std::vector<std::string> args;
        std::string whole; // what standard error holds
    };
    const Case cases[] = {
        {"a settings file of junk", junk, {}, "line 1700: '=' expected."},
        {"an init script's error of 10 MB",
         "",
         {"--device-serial=DEMO300001", "--load-bitfile=" TAVREL_BUILD_DIR "/examples/demo.bit",
          "--load-profile=" + panel},
         std::string(10 * 1024 * 1024, 'E')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxFileName::Mkdir(ConfigFolder(), 0700, wxPATH_MKDIR_FULL);
        std::remove(ConfigFile().c_str());
        if (!c.settings.empty())
            std::ofstream(ConfigFile()) << c.settings;
        auto program =
            Start(c.args, {display, "TAVREL_SIM_BOARDS=" TAVREL_SOURCE_DIR "/examples/demo-boards.toml"});
        // Generous limits: they tell a hang from a slow machine, they time nothing.
        const std::string search = display + " xdotool search --name '^Tavrel Error$' 2>/dev/null";
        std::string box;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                box = CommandOutput(search);
                return !box.empty();
            },
            kStartTimeoutMs))
            << program->Output().substr(0, 2000);
        box = box.substr(0, box.find('\n'));
        const std::string description = CommandOutput(display + " xwininfo -id " + box);
        const long x = WindowValue(description, "Absolute upper-left X");
        const long y = WindowValue(description, "Absolute upper-left Y");
        EXPECT_GE(x, 0) << description;
        EXPECT_GE(y, 0) << description;
        EXPECT_LE(x + WindowValue(description, "Width"), 1280) << description;
        EXPECT_LE(y + WindowValue(description, "Height"), 1024) << description;

        // No window manager gives the box the focus; Return is pressed again while the box stays,
        // in case it was on its way to the screen when it was first seen.
        const std::string press = display + " xdotool windowfocus --sync " + box + " key Return 2>/dev/null";
        bool closed = false;
        for (int attempt = 0; attempt < 120 && !closed; ++attempt)
        {
            std::system(press.c_str());
            usleep(500000);
            closed = CommandOutput(search).empty();
        }
        EXPECT_TRUE(closed) << "Return closes the box";
        EXPECT_EQ(program->WaitForExit(0), -1) << "the program goes on";
        const std::string output = program->Output();
        EXPECT_NE(output.find(c.whole), std::string::npos)
            << "the whole text on standard error: "
            << output.substr(output.size() - std::min<size_t>(output.size(), 2000));
        program->Kill();
    }
}

// File names are bytes: a panel file the user names by a path that exists opens, whatever the
// locale says of the bytes of its name.
TEST_F(Startup, APanelFileOpensWhateverTheBytesOfItsPathAndTheLocale)
{
    PrivateServer screen({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, home + "/screen.txt");
    ASSERT_TRUE(screen.Started()) << screen.Output();
    const std::string display = "DISPLAY=" + screen.Display();
    struct Case
    {
        const char* what;
        std::string folder;
        std::string locale;
    };
    const Case cases[] = {
        {"letters beyond ASCII under the C locale", "/d\xc3\xa9mo", "LC_ALL=C"},
        {"bytes that are not UTF-8 under a UTF-8 locale", "/d\xe9mo-\xff", "LC_ALL=C.UTF-8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = home + c.folder;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        for (const char* name : {"/demo.xtr", "/demo.lua"})
            std::ofstream(folder + name) << ReadFile(TAVREL_SOURCE_DIR "/examples" + std::string(name));
        auto program =
            Start({"--device-serial=DEMO300001", "--load-bitfile=" TAVREL_BUILD_DIR "/examples/demo.bit",
                   "--load-profile=" + folder + "/demo.xtr"},
                  {display, c.locale, "TAVREL_SIM_BOARDS=" TAVREL_SOURCE_DIR "/examples/demo-boards.toml"});
        // Only this start's windows count: the server may not yet have taken down those of the
        // start before, killed a moment ago.
        const std::string ofThisStart = display + " xdotool search --all --pid " + std::to_string(program->Pid());
        // Generous: it tells a hang from a slow machine.
        EXPECT_TRUE(WaitFor([&] { return !CommandOutput(ofThisStart + " --name '^Demo: counter$'").empty(); },
                            kStartTimeoutMs))
            << program->Output().substr(0, 4000);
        EXPECT_EQ(CommandOutput(ofThisStart + " --name '^Tavrel (Error|Warning)$'"), "")
            << program->Output().substr(0, 4000);
        program->Kill();
    }
}

// A program of its own, laid out as an installed one: its remote-device library in ../lib/tavrel,
// where the test puts what it likes.
class InstalledCopy
{
public:
    explicit InstalledCopy(const std::string& prefix) : m_prefix(prefix)
    {
        wxFileName::Mkdir(prefix + "/bin", 0700, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(prefix + "/lib/tavrel", 0700, wxPATH_MKDIR_FULL);
        std::ifstream built(WindowTest::BuiltProgram("Tavrel"), std::ios::binary);
        std::ofstream(Program(), std::ios::binary) << built.rdbuf();
        chmod(Program().c_str(), 0700);
    }
    std::string Program() const { return m_prefix + "/bin/Tavrel"; }
    std::string Library() const { return m_prefix + "/lib/tavrel/zpimpl_troip.so"; }

private:
    std::string m_prefix;
};

// What an interrupted copy into a file made at its full size leaves at the library's name, and a
// socket there: the start shows its box (its text is the remote switch's, RemoteServerTest), and
// the program goes on with its window; it ended with a crash and no window.
TEST_F(Startup, ARemoteLibraryTheLoaderWouldCrashOnIsRefusedAndTheProgramGoesOn)
{
    PrivateServer screen({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, home + "/screen.txt");
    ASSERT_TRUE(screen.Started()) << screen.Output();
    const std::string display = "DISPLAY=" + screen.Display();
    const InstalledCopy copy(home + "/installed");
    const std::string library = ReadFile(WindowTest::BuiltProgram("zpimpl_troip.so"));
    ASSERT_GT(library.size(), 4000u);

    struct Case
    {
        const char* what;
        std::function<void()> place;
    };
    int listening = -1;
    const Case cases[] = {
        {"its first 4,000 bytes, then zeros to its size",
         [&]
         {
             std::string cut = library.substr(0, 4000);
             cut.resize(library.size(), '\0');
             std::ofstream(copy.Library(), std::ios::binary) << cut;
         }},
        {"a socket",
         [&]
         {
             // The path is longer than a socket address holds: bound by its name in its folder.
             listening = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "zpimpl_troip.so");
             const wxString back = wxGetCwd();
             wxSetWorkingDirectory(wxFileName(copy.Library()).GetPath());
             ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             wxSetWorkingDirectory(back);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::remove(copy.Library().c_str());
        c.place();
        auto program =
            Start({"--realm=troip://board-server:1"}, {display, "TAVREL_SIM_BOARDS="}, copy.Program());
        const std::string ofThisStart =
            display + " xdotool search --all --pid " + std::to_string(program->Pid()) + " --name ";
        const std::string box = ofThisStart + "'^Tavrel Error$' 2>/dev/null";
        // Generous: it tells a hang from a slow machine.
        EXPECT_TRUE(WaitFor([&] { return !CommandOutput(box).empty() || program->WaitForExit(0) != -1; },
                            kStartTimeoutMs))
            << program->Output();
        EXPECT_EQ(program->WaitForExit(0), -1) << "the program goes on: " << program->Output();
        EXPECT_NE(CommandOutput(ofThisStart + "'^Zephlon Tavrel$' 2>/dev/null"), "") << "with its window";
        program->Kill();
    }
    close(listening);
}

// A home on a full disk and on a read-only one, made in a mount namespace of the test's own: the
// start says what is wrong, and Quit ends the program with no box holding it (the toolkit's
// "Failed to remove lock file" did).
TEST_F(Startup, QuitEndsTheProgramWhenTheSettingsFolderCannotBeWritten)
{
    if (std::system("unshare -r -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    PrivateServer screen({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, home + "/screen.txt");
    ASSERT_TRUE(screen.Started()) << screen.Output();
    const std::string display = "DISPLAY=" + screen.Display();
    const std::string userHome = home + "/home";
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + userHome + "' && mkdir -p '" + userHome +
                              "/.config/Tavrel' && ";
    const struct
    {
        const char* what;
        std::string prepare;
    } cases[] = {
        {"a full disk",
         mount + "(dd if=/dev/zero of='" + userHome + "/fill' bs=4096 count=64 2>/dev/null; true)"},
        {"a read-only disk", mount + "mount -o remount,ro '" + userHome + "'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxFileName::Mkdir(userHome, 0700, wxPATH_MKDIR_FULL);
        auto program = Start(
            {"-r", "-m", "/bin/sh", "-c",
             c.prepare + " && exec '" + WindowTest::BuiltProgram("Tavrel") + "'"},
            {display, "TAVREL_SIM_BOARDS=", "HOME=" + userHome, "XDG_CONFIG_HOME=" + userHome + "/.config",
             "XDG_DATA_HOME=" + userHome + "/.local/share", "XDG_CACHE_HOME=" + userHome + "/.cache"},
            "/usr/bin/unshare");
        const std::string ofThisStart =
            display + " xdotool search --all --pid " + std::to_string(program->Pid()) + " --name ";
        std::string frame;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                frame = CommandOutput(ofThisStart + "'^Zephlon Tavrel$' 2>/dev/null");
                return !frame.empty();
            },
            kStartTimeoutMs))
            << program->Output();
        frame = frame.substr(0, frame.find('\n'));
        // The start's messages, answered as they come; then time for a late one to come up.
        const std::string boxes = ofThisStart + "'^Tavrel Error$' 2>/dev/null";
        ASSERT_TRUE(WaitFor([&] { return !CommandOutput(boxes).empty(); }, kStartTimeoutMs))
            << "the start says so";
        for (int quiet = 0; quiet < 3;)
        {
            const std::string box = CommandOutput(boxes);
            if (box.empty())
            {
                ++quiet;
                usleep(500000);
                continue;
            }
            quiet = 0;
            std::system((display + " xdotool windowfocus --sync " + box.substr(0, box.find('\n')) +
                         " key Return 2>/dev/null")
                            .c_str());
        }
        std::system((display + " xdotool windowfocus --sync " + frame + " key ctrl+q 2>/dev/null").c_str());
        EXPECT_EQ(program->WaitForExit(kStartTimeoutMs), 0) << "Quit goes on: " << program->Output();
        EXPECT_EQ(CommandOutput(boxes), "");
    }
}

TEST_F(Startup, AFaultyCustomDevicesFileDoesNotStopTheProgram)
{
    // An array element that is no table was a failure of the whole start-up.
    wxFileName::Mkdir(home + "/.local/share/Tavrel", 0700, wxPATH_MKDIR_FULL);
    std::ofstream(home + "/.local/share/Tavrel/customdevices.toml") << "custom_device = [1]\n";
    auto program = Start({});
    ASSERT_TRUE(WaitUntilShown(*program)) << program->Output();
    EXPECT_EQ(program->WaitForExit(1000), -1) << program->Output();
}

} // namespace
