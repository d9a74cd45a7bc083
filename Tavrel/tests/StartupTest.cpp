#include <csignal>
#include <fstream>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "WindowTest.h"

namespace
{

using WindowTest::ReadFile;

// One run of the program (or of a script that ends in it) with the test's HOME and display; its
// output goes to a file.
class Program
{
public:
    explicit Program(std::vector<std::string> args, std::vector<std::string> env = {},
                     const std::string& program = WindowTest::BuiltProgram("Tavrel"))
    {
        static int runs = 0;
        m_output = WindowTest::TestHome() + "/run" + std::to_string(++runs) + ".out";
        m_pid = fork();
        if (m_pid == 0)
        {
            freopen(m_output.c_str(), "w", stdout);
            dup2(fileno(stdout), fileno(stderr));
            for (const std::string& assignment : env)
                putenv(strdup(assignment.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() { Kill(); }

    // The exit code, or -1 when it still runs after the time.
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
    // Waits for the program to end, however long it takes (the test's own time-out guards it).
    int WaitForExit()
    {
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    std::string Output() const { return ReadFile(m_output); }

private:
    pid_t m_pid = -1;
    std::string m_output;
};

std::string ConfigFile()
{
    return WindowTest::TestHome() + "/.config/Tavrel/Tavrel.conf";
}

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

std::string LockFile()
{
    return WindowTest::TestHome() + "/run/TavrelApp";
}

TEST(Startup, FirstStartWritesThePreferencesWithTheirDefaults)
{
    Program first({});
    ASSERT_TRUE(
        WaitFor([] { return ReadFile(ConfigFile()).find("Appearance=") != std::string::npos; }, 20000))
        << ReadFile(ConfigFile());
    const std::string config = ReadFile(ConfigFile());
    for (const char* line : {"[Preferences]", "ConfigPLLBeforeDownload=1", "WireUpdateInterval=1",
                             "ShowPanelsInTaskbar=0", "AsynchronousTransfers=1", "Appearance=0"})
        EXPECT_NE(config.find(line), std::string::npos) << line;
    EXPECT_EQ(first.WaitForExit(300), -1) << "the program keeps running";
}

TEST(Startup, SecondInstanceExitsSilentlyUnlessSeveralAreAllowed)
{
    Program first({});
    ASSERT_TRUE(WaitFor([] { return access(LockFile().c_str(), F_OK) == 0; }, 20000));
    ASSERT_TRUE(WaitFor([] { return !ReadFile(ConfigFile()).empty(); }, 20000));

    // Waited for without a time of its own: under load a start may take long.
    const auto started = std::chrono::steady_clock::now();
    Program second({});
    EXPECT_NE(second.WaitForExit(), -1) << "the second instance ends by itself";
    const auto refusal =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(second.Output(), "") << "and says nothing";
    EXPECT_EQ(first.WaitForExit(0), -1) << "the first one goes on";

    const std::string config = ReadFile(ConfigFile());
    std::ofstream(ConfigFile()) << "AllowMultipleInstances=1\n" << config;
    Program third({});
    // A refused start ends within the time the second one took; an allowed one outlives it.
    const int margin = static_cast<int>(std::max<int64_t>(3 * refusal.count(), 1000));
    EXPECT_EQ(third.WaitForExit(margin), -1) << "with several allowed both run";
}

TEST(Startup, HelpAndMalformedCommandLinesShowTheUsageAndFail)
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
        Program program(c.args);
        EXPECT_EQ(program.WaitForExit(20000), 255) << c.args[0];
        const std::string output = program.Output();
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find("Usage: Tavrel"), std::string::npos) << output;
    }
}

TEST(Startup, AppearanceThatCannotBeSetIsResetToTheSystems)
{
    wxFileName::Mkdir(WindowTest::TestHome() + "/.config/Tavrel", 0700, wxPATH_MKDIR_FULL);
    std::ofstream(ConfigFile()) << "[Preferences]\nAppearance=2\n";
    Program program({}, {"GTK_THEME=Adwaita"});
    EXPECT_TRUE(
        WaitFor([] { return ReadFile(ConfigFile()).find("Appearance=0") != std::string::npos; }, 20000))
        << ReadFile(ConfigFile());
}

// The names of the top-level windows a display shows, from the X server's window tree.
std::string WindowTree(const std::string& display)
{
    const std::string tree = WindowTest::TestHome() + "/window-tree.txt";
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
TEST(Startup, TheReadmesRunCommandsStartCleanlyOnADesktop)
{
    // A screen of its own: the tests running beside this one show their windows on the shared
    // display, and their messages must not count as this start-up's.
    int number = 300 + getpid() % 600;
    while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
        ++number;
    const std::string display = ":" + std::to_string(number);
    Program screen({display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, "/usr/bin/Xvfb");
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    ASSERT_TRUE(WaitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 60000)) << screen.Output();
    Program manager({"--sm-disable"}, {"DISPLAY=" + display}, "/usr/bin/openbox");
    const std::string managerCheck =
        "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    ASSERT_TRUE(WaitFor([&] { return std::system(managerCheck.c_str()) == 0; }, 60000)) << manager.Output();

    struct Case
    {
        const char* what;
        std::vector<std::string> variables; // besides the display and a home of the case's own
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
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A home of its own: the instance before was ended without a word to its lock.
        const std::string home = WindowTest::TestHome() + "/case" + std::to_string(++n);
        std::vector<std::string> variables = c.variables;
        for (const char* variable : {"HOME=", "XDG_CONFIG_HOME=/.config", "XDG_DATA_HOME=/.local/share",
                                     "XDG_CACHE_HOME=/.cache", "XDG_RUNTIME_DIR=/run"})
        {
            const std::string assignment(variable);
            const size_t equals = assignment.find('=');
            const std::string path = home + assignment.substr(equals + 1);
            wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
            variables.push_back(assignment.substr(0, equals + 1) + path);
        }
        variables.push_back("DISPLAY=" + display);
        Program run({TAVREL_BUILD_DIR}, variables, TAVREL_SOURCE_DIR "/tools/run.sh");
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
            tree = WindowTree(display);
        }
        EXPECT_TRUE(allShown(tree)) << tree << "\n" << run.Output();
        // Time for a message of the start-up to come up.
        usleep(1500000);
        tree = WindowTree(display);
        for (const char* dialog : {"Tavrel Error\"", "Tavrel Warning\""})
            EXPECT_EQ(tree.find(dialog), std::string::npos)
                << "no message at start: " << tree << run.Output();
        EXPECT_FALSE(HasToolkitWarnings(run.Output())) << run.Output();
        EXPECT_EQ(run.WaitForExit(0), -1) << "the program keeps running: " << run.Output();
    }
}

} // namespace

namespace
{

TEST(Startup, AFaultyCustomDevicesFileDoesNotStopTheProgram)
{
    // An array element that is no table was a failure of the whole start-up.
    wxFileName::Mkdir(WindowTest::TestHome() + "/.local/share/Tavrel", 0700, wxPATH_MKDIR_FULL);
    std::ofstream(WindowTest::TestHome() + "/.local/share/Tavrel/customdevices.toml")
        << "custom_device = [1]\n";
    Program program({});
    ASSERT_TRUE(
        WaitFor([] { return ReadFile(ConfigFile()).find("Appearance=") != std::string::npos; }, 20000));
    EXPECT_EQ(program.WaitForExit(1000), -1) << program.Output();
}

} // namespace
