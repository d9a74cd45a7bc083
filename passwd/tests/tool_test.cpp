// Runs the built troip-passwd the way a user does: with arguments, in a directory of its own, and
// checks what it prints, its exit code and the bytes of the password file.

#include "AppendOnlyFolder.h"

#include <gtest/gtest.h>

#include <crypt.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Compared whole against standard output, so the blank after "are:" and the two empty lines at the
// end count as well. A change of the tool's help text has to be made here too, byte for byte.
const std::string kHelp = "usage:\n"
                          "  troip-passwd <password file> <username> <password> [options]\n"
                          "\n"
                          "where options are: \n"
                          "  -?, -h, --help  Show this message\n"
                          "  -q, --quiet     Suppress messages about successful operations\n"
                          "  -c, --create    Create the password file if it doesn't exist\n"
                          "  -D, --delete    Delete the specified user from the password file\n"
                          "\n"
                          "\n";

// Hashes made by another bcrypt implementation, each of the password "U*U".
const std::string kForeign2y = "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
// The same salt and digest as `kForeign2y`, with only the letter of the prefix differing, so one
// password fits both. Their cost is 05, so such a line can't pass for one the tool wrote: `Entry`
// lines are checked for "$2b$12$".
const std::string kForeign2b = "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
// The two hashes prove something only together with this password; the `ForeignHashes` test ties
// the three together.
const std::string kForeignPassword = "U*U";

// What a test sees of one finished run. `Finish` fills it after the process has ended, so the two
// texts are complete.
struct RunResult
{
    // Stays -1 when the tool was never started, and is -1 too when a signal or the deadline ended
    // it. A process that exits by itself gives 0 to 255, so a test can expect -1 for a killed run
    // without mixing it up with an exit.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A user the tool runs as: user, primary group and the other groups the user is a member of.
struct Identity
{
    uid_t user;
    gid_t group;
    // Replaces the whole list of supplementary groups, so nothing of root's own groups is left to
    // the tool.
    std::vector<gid_t> groups;
};

// How `Start` sets up the child before the tool replaces it. A default one changes nothing. The
// settings are applied in a fixed order: file-size limit, umask, "nobody", identity, user
// namespace. The ones that need root come before the step that gives root up.
struct RunEnvironment
{
    // Only the name the tool is told it was started by. The program that runs is the one at
    // TROIP_PASSWD_PATH whatever stands here.
    std::string argv0 = TROIP_PASSWD_PATH;
    // Has no effect when the tests run as an ordinary user: the tool then runs as that user, who
    // is unprivileged already.
    bool unprivileged = false;        // when run as root, run the tool as "nobody"
    // Ignored when the child is no longer root, so together with `unprivileged` the run stays
    // "nobody".
    std::optional<Identity> identity; // when run as root, run the tool as this user
    // Without a value the tool inherits the umask of the test process.
    std::optional<mode_t> umask;
    // Counts for the files that catch standard output and error too, as they are regular files. A
    // limit must therefore leave room for the message the test expects: the I/O error line takes
    // 50 bytes.
    std::optional<rlim_t> fileSizeLimit; // bytes any one file written by the tool may reach
    // Read only when `fileSizeLimit` is set. It chooses between a write that fails with an error
    // and a signal that ends the process in the middle of its work.
    bool killedAtFileSizeLimit = false;  // the limit ends the tool, as a kill would
    // The tool runs as the root of a user namespace of its own, as "unshare -U -r" starts it: all
    // capabilities, counting for that namespace alone.
    bool ownUserNamespace = false;
};

// Serves as the user and as the group number, in the calls that drop privileges and in the `chown`
// calls of the tests.
constexpr uid_t kNobody = 65534;

// Drops to user and group "nobody"; false when that fails.
bool BecomeNobody()
{
    // The user goes last: once the process is no longer root it may change neither its groups nor
    // its group. The && chain stops at the first refusal, so a half-dropped process reports false.
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Waits for a child until the deadline; ends it when it runs past. Gives its exit code, -1 when it
// did not exit by itself.
int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    for (;;)
    {
        // With WNOHANG the call gives 0 while the child still runs, its pid once it has ended, and
        // -1 on an error. That is why three outcomes are told apart below.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        // Looked at only after `waitpid` said that the child still runs, so a child that ended
        // just before the deadline still gets its own exit code.
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            // Waits without a limit, which is short after SIGKILL. It collects the child, so no
            // zombie stays, and after it nothing writes to the output files any more.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Enters a user namespace of its own in which the caller's user and group are root.
bool BecomeRootOfOwnUserNamespace()
{
    // Each map is one line: the first id inside, the first id outside and how many. User 1000
    // gives "0 1000 1". The ids are read before `unshare`, because inside the new namespace they
    // show as the overflow id until a map is written.
    const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(getegid()) + " 1";
    // The text is short enough to stay in the stream's buffer until `close`, so it reaches the
    // kernel in a single write, as the map files demand. A refusal shows only at that point, hence
    // the state is taken after closing.
    const auto write = [](const char* path, const std::string& text)
    {
        std::ofstream file(path);
        file << text;
        file.close();
        return static_cast<bool>(file);
    };
    // The order matters: the maps belong to the new namespace, so it must exist first, and a
    // process without privileges outside may write its group map only after "deny" went into
    // setgroups.
    return unshare(CLONE_NEWUSER) == 0 && write("/proc/self/setgroups", "deny") &&
           write("/proc/self/uid_map", uidMap) && write("/proc/self/gid_map", gidMap);
}

bool Become(const Identity& identity)
{
    // Groups, then group, then user, for the same reason as in `BecomeNobody`. The real, effective
    // and saved ids are all set, so the tool can't return to root through a saved id.
    return setgroups(identity.groups.size(), identity.groups.data()) == 0 &&
           setresgid(identity.group, identity.group, identity.group) == 0 &&
           setresuid(identity.user, identity.user, identity.user) == 0;
}

// Whether user "nobody" can run the tool: not when a folder above it is closed to that user (a
// build below the root user's home).
bool NobodyCanRunTheTool()
{
    // The drop can't be undone, so a child makes it and the test process stays as it was. `access`
    // judges by the real user id, which `setuid` changes as well when root calls it. A failed fork
    // counts as "no", and so does a failed drop, as for a test process that isn't root.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(BecomeNobody() && access(TROIP_PASSWD_PATH, X_OK) == 0 ? 0 : 1);
    return pid > 0 && WaitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(30)) == 0;
}

bool CanRunTheTool(const Identity& identity)
{
    // The same probe as for "nobody", with the groups of `identity` in effect, so a folder open to
    // one of these groups counts as open.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(Become(identity) && access(TROIP_PASSWD_PATH, X_OK) == 0 ? 0 : 1);
    return pid > 0 && WaitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(30)) == 0;
}

// Two members of the group that owns the password file, and a user outside it.
constexpr gid_t kServerGroup = 3001;
// The primary group differs from `kServerGroup`, so what the user may do with the password file
// comes from the supplementary group alone.
const Identity kMember{2001, 2001, {kServerGroup}};
// A second user with the same right to the file, to show that one member's change doesn't shut the
// other one out.
const Identity kOtherMember{2002, 2002, {kServerGroup}};

// Hashes the password again with the stored hash as the setting, from which crypt takes method,
// cost and salt. The outcome equals the stored text only for the right password.
bool Verifies(const std::string& password, const std::string& hash)
{
    // The work area is large, so it lives on the heap. `make_unique` also zeroes it, which the
    // crypt functions need before a first use.
    auto data = std::make_unique<crypt_data>();
    // Gives null when the setting is malformed or the method isn't supported; the check below
    // turns that into "doesn't verify".
    const char* result = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof(crypt_data));
    return result && hash == result;
}

// One line the password file must hold: either exactly this text, or the entry of a user whose
// hash is a fresh cost-12 bcrypt hash of the password.
struct ExpectedLine
{
    // The whole line when `password` is empty, else only the user name, without the colon.
    std::string text;
    // Whether it has a value decides how the line is checked; an optional that holds an empty text
    // would still mean an entry.
    std::optional<std::string> password;
};

ExpectedLine Verbatim(const std::string& text)
{
    return {text, std::nullopt};
}

// The hash can't be compared as text because its salt differs from run to run, so the password is
// kept and `ExpectFileLines` verifies the hash with it.
ExpectedLine Entry(const std::string& user, const std::string& password)
{
    return {user, password};
}

// Reads until the end instead of asking for the size, so it also works on files below /proc, which
// report none. A file that can't be opened gives an empty text, the same as an empty file; where
// that difference matters, tests also look at `WorkEntries`.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file is emptied and filled again, so it keeps its inode, owner, mode and attributes;
// a test that wants a new file removes the old one first. The stream closes on return, so the
// bytes are there before the tool starts.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Checks the file against the expected lines; every line, the last included, ends with a line feed.
void ExpectFileLines(const std::string& bytes, const std::vector<ExpectedLine>& expected)
{
    // An ASSERT in a helper leaves only the helper. The calling test goes on with its next
    // statement, though it counts as failed.
    ASSERT_TRUE(bytes.empty() || bytes.back() == '\n') << "file does not end with a line feed";
    std::vector<std::string> lines;
    std::istringstream stream(bytes);
    // `getline` splits at the line feed alone: the CR of a CR LF line stays in the text and is
    // compared, and an empty line counts as a line.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    // Must come before the loop, which indexes both lists with the same number.
    ASSERT_EQ(lines.size(), expected.size()) << bytes;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        if (!expected[i].password)
        {
            EXPECT_EQ(lines[i], expected[i].text);
            continue;
        }
        // The colon is part of the prefix, so the line of "alice2" can't pass for the one of
        // "alice".
        const std::string prefix = expected[i].text + ":";
        // `substr` from 0 copes with a line shorter than the prefix. Stopping here also keeps the
        // next `substr` in range, since the line is then known to be at least as long as the
        // prefix.
        ASSERT_EQ(lines[i].substr(0, prefix.size()), prefix);
        const std::string hash = lines[i].substr(prefix.size());
        EXPECT_EQ(hash.substr(0, 7), "$2b$12$");
        // 7 characters of prefix, 22 of salt and 31 of digest. A CR left over from an old line
        // would make it 61 and fail here.
        EXPECT_EQ(hash.size(), 60u);
        EXPECT_TRUE(Verifies(*expected[i].password, hash)) << hash;
    }
}

// Gives each test a folder of its own. The tool runs in `m_work`, while its outputs go beside that
// folder into `m_root`, so `WorkEntries` shows just what the test and the tool made. `Run` is
// `Start` followed by `Finish`; tests with several runs at once, or with something to do during a
// run, call the two themselves.
class ToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a string literal, because `mkdtemp` writes the final name into it. The
        // folder it makes is open to its owner alone.
        char pattern[] = "/tmp/troip-passwd-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_work = m_root / "work";
        fs::create_directory(m_work);
        // Open to every user, so that the tool can also be run unprivileged.
        fs::permissions(m_root, fs::perms(0755));
        fs::permissions(m_work, fs::perms(0755));
    }

    void TearDown() override
    {
        // A test may leave the folder closed for writing; unless the tests run as root, its
        // entries could then not be removed.
        fs::permissions(m_work, fs::perms(0755));
        fs::remove_all(m_root);
    }

    fs::path Work(const std::string& name) const { return m_work / name; }

    // Sorted because a directory lists its entries in no fixed order. Names starting with a dot
    // are included, so a hidden file left by the tool would be noticed too.
    std::vector<std::string> WorkEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_work))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Blocks until the tool has ended. Each such run uses the output files of index 0 again, and
    // they are emptied at its start.
    RunResult Run(const std::vector<std::string>& args, const RunEnvironment& environment = {}) const
    {
        return Finish(Start(args, environment));
    }

    // A run that may still be going on. It has to be handed to `Finish` once, which collects the
    // process; nothing does so on its own. The pid is -1 when the fork failed, which `Finish`
    // passes over.
    struct Started
    {
        pid_t pid;
        fs::path out, err;
    };

    // Starts the tool in the work directory; `index` keeps the outputs of runs at the same time
    // apart.
    Started Start(const std::vector<std::string>& args, const RunEnvironment& environment = {},
                  int index = 0) const
    {
        const std::string outPath = (m_root / ("stdout." + std::to_string(index))).string();
        const std::string errPath = (m_root / ("stderr." + std::to_string(index))).string();
        // Holds the text `argv` points into, so nothing may be added to it once the pointers are
        // taken: growing would move the strings.
        std::vector<std::string> words{environment.argv0};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string work = m_work.string();
        // Settled before the fork, like the paths and the argument list, so the child has little
        // left to do between fork and exec.
        const bool dropPrivileges = environment.unprivileged && geteuid() == 0;

        const pid_t pid = fork();
        if (pid == 0)
        {
            // Opened before the umask and the user change: the files get mode 0644 whatever umask
            // the test asks for, and the later user could not make a file in `m_root`. The paths
            // are absolute, so the change of folder doesn't affect them.
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // 126 for a failed preparation and 127 for a failed exec lie apart from the 0, 1 and 2
            // that the tests expect of the tool, so a broken set-up can't look like a result.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work.c_str()) != 0)
                _exit(126);
            // An ignored signal stays ignored across exec, so with SIG_IGN the tool's write past
            // the limit fails with EFBIG. With SIG_DFL the same write ends the tool.
            if (environment.fileSizeLimit)
            {
                // Unless the test wants the kill, the limit must fail the write, not end the tool.
                signal(SIGXFSZ, environment.killedAtFileSizeLimit ? SIG_DFL : SIG_IGN);
                // The soft and the hard limit are the same, so a tool without privileges can't
                // raise its limit again.
                const rlimit limit{*environment.fileSizeLimit, *environment.fileSizeLimit};
                // SIGXFSZ dumps core by default. A core file could land in the work folder and
                // show up among the files the tests count.
                const rlimit noCore{0, 0};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
                    _exit(126);
            }
            if (environment.umask)
                umask(*environment.umask);
            if (dropPrivileges && !BecomeNobody())
                _exit(126);
            // Asks for the user id again rather than using one from before the fork, as the step
            // above may have given root up.
            if (environment.identity && geteuid() == 0 && !Become(*environment.identity))
                _exit(126);
            // Comes last so that the namespace belongs to the user the run has by now and maps
            // that user to root.
            if (environment.ownUserNamespace && !BecomeRootOfOwnUserNamespace())
                _exit(126);
            // On success the call doesn't return. The first word of `argv` is what the tool sees
            // as its own name, which may differ from the path given here.
            execv(TROIP_PASSWD_PATH, argv.data());
            // `_exit` and not `exit`: the child is a copy of the test process and must not run its
            // exit handlers or flush its buffers a second time.
            _exit(127);
        }
        return {pid, outPath, errPath};
    }

    // Reads the outputs only once the process has ended. The timeout counts from this call and not
    // from `Start`. When it runs out the tool is killed and the exit code is -1, while what it had
    // printed until then is still returned.
    static RunResult Finish(const Started& started, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        RunResult result;
        if (started.pid > 0)
            result.exitCode = WaitForChild(started.pid, std::chrono::steady_clock::now() + timeout);
        result.out = ReadBytes(started.out);
        result.err = ReadBytes(started.err);
        return result;
    }

    fs::path m_root;
    fs::path m_work;
};

// Brackets keep empty arguments and blanks visible: {"pw", "", "secret"} reads "[pw] [] [secret]
// ".
std::string Describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += "[" + arg + "] ";
    return text;
}

TEST_F(ToolTest, HelpIsShownWhateverElseIsGivenOrMissing)
{
    // The last case also holds -c with -D, which is an error without --help, so help is decided
    // before that conflict. The first ones show that it needs neither file nor user.
    const std::vector<std::vector<std::string>> cases = {
        {"-h"}, {"--help"}, {"-?"}, {"-h", "pw"}, {"-qh"}, {"-c", "-D", "--help", "pw", "alice", "secret"},
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE(Describe(args));
        const RunResult result = Run(args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, kHelp);
        EXPECT_EQ(result.err, "");
    }
    // Counts for the case with -c too: no password file may appear when help is asked for.
    EXPECT_TRUE(WorkEntries().empty());
}

TEST_F(ToolTest, CommandLineProblemsExitWithOneAndTouchNothing)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    // The cases also fix which problem wins: an unknown option comes before -h, the first of two
    // unknown ones is named, and of a group of letters the first bad one. In the case with "--"
    // the word behind it doesn't become the password.
    const std::vector<Case> cases = {
        {{}, "Password file must be specified.\n"},
        {{"pw"}, "User name must be specified.\n"},
        {{"", "alice", "secret"}, "Password file must be specified.\n"},
        {{"pw", "", "secret"}, "User name must be specified.\n"},
        {{"pw", "alice", ""}, "Password must be specified.\n"},
        {{"-c", "-D", "pw", "alice"}, "Options -c/--create and -D/--delete can't be used together.\n"},
        {{"-cD", "pw", "alice"}, "Options -c/--create and -D/--delete can't be used together.\n"},
        {{"-D", "pw", "alice", "secret"},
         "Specifying the password doesn't make sense when deleting the user entry.\n"},
        {{"pw", "alice"}, "Password must be specified.\n"},
        {{"pw", "alice", "--", "secret"}, "Password must be specified.\n"},
        {{"-h", "-x"}, "troip-passwd: unrecognised option: x\n"},
        {{"-x", "-y", "pw", "alice", "secret"}, "troip-passwd: unrecognised option: x\n"},
        {{"--frobnicate", "pw", "alice", "secret"}, "troip-passwd: unrecognised option: frobnicate\n"},
        // A password starting with "-" reads as a group of short options.
        {{"pw", "alice", "-secret"}, "troip-passwd: unrecognised option: s\n"},
    };
    // Exit code 1 stands for a command line that can't be used. From the next failures on, where
    // the file or the user name is at fault, the tests expect 2.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // No case may create anything, so the work folder stays as empty as `SetUp` left it.
    EXPECT_TRUE(WorkEntries().empty());
}

TEST_F(ToolTest, ProgramNameInMessagesIsTheLastPartOfItsPath)
{
    // Both kinds of slash separate the parts, whatever the platform, and an extension such as
    // ".exe" stays. A name without a slash is shown as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\tools\\troip-passwd.exe", "troip-passwd.exe: unrecognised option: x\n"},
        {"/opt/server/bin/passwd-tool", "passwd-tool: unrecognised option: x\n"},
        {"bare-name", "bare-name: unrecognised option: x\n"},
    };
    for (const auto& [argv0, err] : cases)
    {
        SCOPED_TRACE(argv0);
        RunEnvironment environment;
        environment.argv0 = argv0;
        const RunResult result = Run({"-x"}, environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, err);
    }
}

TEST_F(ToolTest, OpeningOrCreatingTheFileCanFail)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    // No case has a file to start from, so each fails at opening or creating it. The one with -c
    // fails because the folder "missing" doesn't exist: the tool creates the file but not the
    // folders above it.
    const std::vector<Case> cases = {
        {{"pw", "alice", "secret"},
         "Password file \"pw\" couldn't be opened.\nUse -c option to create it if necessary.\n"},
        {{"-D", "pw", "alice"},
         "Password file \"pw\" couldn't be opened.\nUse -c option to create it if necessary.\n"},
        // A flag takes no value: "no" becomes the password file.
        {{"--quiet=no", "alice", "secret"},
         "Password file \"no\" couldn't be opened.\nUse -c option to create it if necessary.\n"},
        {{"-c", "missing/pw", "alice", "secret"}, "Failed to create password file \"missing/pw\".\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_TRUE(WorkEntries().empty());
}

// One story told in steps: each run works on the file the run before it left, so the steps can't
// be reordered or taken out alone.
TEST_F(ToolTest, UsersAreAddedUpdatedAndRemovedOneRunAtATime)
{
    struct Step
    {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
        // An empty list differs from none: it demands an existing file without lines, as after the
        // last user is removed.
        std::optional<std::vector<ExpectedLine>> lines; // none: the file's bytes stay as they were
    };
    const std::string added = " successfully added to the password file \"pw\".\n";
    const std::string updated = " successfully updated in the password file \"pw\".\n";
    // Worth noting among the steps: a replaced user stays at the same place; -q silences success,
    // but not the message that a user wasn't found; and a file emptied of users still exists, so
    // -c refuses it.
    const std::vector<Step> steps = {
        {{"-c", "pw", "alice", "first"},
         0,
         "Password for the user \"alice\"" + added,
         "",
         std::vector{Entry("alice", "first")}},
        {{"-c", "pw", "bob", "other"},
         2,
         "",
         "Not recreating already existing password file \"pw\".\n",
         std::nullopt},
        {{"pw", "bob", "second"},
         0,
         "Password for the user \"bob\"" + added,
         "",
         std::vector{Entry("alice", "first"), Entry("bob", "second")}},
        {{"pw", "alice", "third"},
         0,
         "Password for the user \"alice\"" + updated,
         "",
         std::vector{Entry("alice", "third"), Entry("bob", "second")}},
        {{"-q", "pw", "carol", "fourth"},
         0,
         "",
         "",
         std::vector{Entry("alice", "third"), Entry("bob", "second"), Entry("carol", "fourth")}},
        {{"-D", "pw", "alice"},
         0,
         "User \"alice\" removed from the password file \"pw\".\n",
         "",
         std::vector{Entry("bob", "second"), Entry("carol", "fourth")}},
        {{"-D", "pw", "alice"},
         0,
         "User \"alice\" not found in the password file \"pw\".\n",
         "",
         std::nullopt},
        {{"-qD", "pw", "alice"},
         0,
         "User \"alice\" not found in the password file \"pw\".\n",
         "",
         std::nullopt},
        {{"-Dq", "pw", "carol"}, 0, "", "", std::vector{Entry("bob", "second")}},
        {{"--delete", "pw", "bob"},
         0,
         "User \"bob\" removed from the password file \"pw\".\n",
         "",
         std::vector<ExpectedLine>{}},
        {{"-cq", "pw", "dave", "fifth"},
         2,
         "",
         "Not recreating already existing password file \"pw\".\n",
         std::nullopt},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(Describe(step.args));
        // Before the first step there is no file, and the text is empty. That step names its
        // lines, so this value isn't used for it.
        const std::string before = ReadBytes(Work("pw"));
        const RunResult result = Run(step.args);
        EXPECT_EQ(result.exitCode, step.exitCode);
        EXPECT_EQ(result.out, step.out);
        EXPECT_EQ(result.err, step.err);
        if (step.lines)
            ExpectFileLines(ReadBytes(Work("pw")), *step.lines);
        else
            EXPECT_EQ(ReadBytes(Work("pw")), before);
        // After every step, refused ones included, the password file stands alone: no lock file
        // and no temporary file remains.
        EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"pw"}));
    }
}

TEST_F(ToolTest, CreateWithCombinedShortOptionsIsQuiet)
{
    const RunResult result = Run({"-cq", "pw", "alice", "secret"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    ExpectFileLines(ReadBytes(Work("pw")), {Entry("alice", "secret")});
}

TEST_F(ToolTest, SamePasswordGetsAFreshSaltEachTime)
{
    ASSERT_EQ(Run({"-c", "pw", "alice", "same"}).exitCode, 0);
    ASSERT_EQ(Run({"pw", "bob", "same"}).exitCode, 0);
    ExpectFileLines(ReadBytes(Work("pw")), {Entry("alice", "same"), Entry("bob", "same")});
    const std::string bytes = ReadBytes(Work("pw"));
    const std::size_t lineEnd = bytes.find('\n');
    // Cuts both hashes out by position. "alice:" takes 6 characters and the hash 60, so the line
    // feed is at 66; the second hash starts behind it and the 4 characters of "bob:", at 71. The
    // salt is part of a hash, so with the same password the texts differ only if the salts do.
    EXPECT_NE(bytes.substr(std::string("alice:").size(), 60), bytes.substr(lineEnd + 1 + 4, 60));
}

// Needs no tool and no folder, hence no fixture. It checks the constants and `Verifies` itself:
// the wrong password shows that the helper can also say no.
TEST(ForeignHashes, FixturesAreRealBcryptHashes)
{
    EXPECT_TRUE(Verifies(kForeignPassword, kForeign2y));
    EXPECT_TRUE(Verifies(kForeignPassword, kForeign2b));
    EXPECT_FALSE(Verifies("U*V", kForeign2b));
}

TEST_F(ToolTest, EveryOtherLineIsKeptByteForByte)
{
    // Comments, blank lines, CR LF line ends, hashes of another implementation, a user whose name
    // starts with blanks, and a last line without a line end.
    const std::vector<std::string> fixture = {
        "# users of the lab server\r",
        "\r",
        "   ",
        "\t# indented comment",
        "alice:" + kForeign2y + "\r",
        "bob:" + kForeign2b,
        "  bob:xyz",
        "# end",
    };
    std::string bytes;
    for (const std::string& line : fixture)
        bytes += line + "\n";
    // Takes away the line feed behind "# end". Adding a user must then finish that line first, or
    // the new entry would become part of the comment.
    bytes.pop_back();

    // Picks lines of the fixture by their index, in the order given, to stand unchanged in the
    // result.
    auto keep = [&](std::initializer_list<std::size_t> indexes)
    {
        std::vector<ExpectedLine> lines;
        for (std::size_t i : indexes)
            lines.push_back(Verbatim(fixture[i]));
        return lines;
    };
    auto with = [](std::vector<ExpectedLine> lines, std::size_t at, ExpectedLine line)
    {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        return lines;
    };

    struct Case
    {
        std::vector<std::string> args;
        std::string out;
        std::optional<std::vector<ExpectedLine>> lines;
    };
    // "bob" and "  bob" are different users: a change of one must leave the other's line alone.
    // The replaced line of "alice" loses its CR, since the new one must hold a hash of just 60
    // characters.
    const std::vector<Case> cases = {
        {{"pw", "carol", "new"},
         "Password for the user \"carol\" successfully added to the password file \"pw\".\n",
         with(keep({0, 1, 2, 3, 4, 5, 6, 7}), 8, Entry("carol", "new"))},
        {{"pw", "alice", "new"},
         "Password for the user \"alice\" successfully updated in the password file \"pw\".\n",
         with(keep({0, 1, 2, 3, 5, 6, 7}), 4, Entry("alice", "new"))},
        {{"pw", "bob", "new"},
         "Password for the user \"bob\" successfully updated in the password file \"pw\".\n",
         with(keep({0, 1, 2, 3, 4, 6, 7}), 5, Entry("bob", "new"))},
        {{"pw", "  bob", "new"},
         "Password for the user \"  bob\" successfully updated in the password file \"pw\".\n",
         with(keep({0, 1, 2, 3, 4, 5, 7}), 6, Entry("  bob", "new"))},
        {{"-D", "pw", "alice"},
         "User \"alice\" removed from the password file \"pw\".\n",
         keep({0, 1, 2, 3, 5, 6, 7})},
        {{"-D", "pw", "bob"},
         "User \"bob\" removed from the password file \"pw\".\n",
         keep({0, 1, 2, 3, 4, 6, 7})},
        {{"-D", "pw", "carol"}, "User \"carol\" not found in the password file \"pw\".\n", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        // Written anew for each case, so the cases don't depend on each other as the steps of the
        // test above do.
        WriteBytes(Work("pw"), bytes);
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        if (c.lines)
            ExpectFileLines(ReadBytes(Work("pw")), *c.lines);
        else
            EXPECT_EQ(ReadBytes(Work("pw")), bytes);
    }
}

TEST_F(ToolTest, UnreadableFilesAreRefusedWithTheLineNumber)
{
    struct Case
    {
        std::string content;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string wrongFormat = "troip-passwd: Error reading password file: Wrong file format at line ";
    const std::vector<Case> cases = {
        {"# users\n\n   \nnot an entry\nalice:" + kForeign2b + "\n",
         {"pw", "carol", "x"},
         wrongFormat + "4.\n"},
        {"# users\n\n   \nnot an entry\nalice:" + kForeign2b + "\n",
         {"-D", "pw", "alice"},
         wrongFormat + "4.\n"},
        {":abc\n", {"pw", "carol", "x"}, wrongFormat + "1.\n"},
        {"# users\nabc:\n", {"pw", "carol", "x"}, wrongFormat + "2.\n"},
        {"abc:\r\n", {"pw", "carol", "x"}, wrongFormat + "1.\n"},
        {"a:1\nb:2\nalice:3\n#\n\nc:4\nalice:5\nd:6\n",
         {"pw", "carol", "x"},
         "troip-passwd: Error reading password file: Duplicate username \"alice\" at line 7.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args) + c.content);
        WriteBytes(Work("pw"), c.content);
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        // A refused file keeps its bytes, so a user can still repair it by hand.
        EXPECT_EQ(ReadBytes(Work("pw")), c.content);
    }
}

TEST_F(ToolTest, UserNamesThatWouldBreakTheFileAreRefused)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string control = "\" is invalid: can't contain control characters.\n";
    // Each name would do harm once written: a colon ends the name early, a line feed starts a
    // second entry, and a "#", even behind blanks, makes the line a comment. The messages show
    // control characters escaped, so a name can't steer the terminal. The name with both faults is
    // reported for its colon.
    const std::vector<Case> cases = {
        {{"pw", "a:b", "x"}, "troip-passwd: Username \"a:b\" is invalid: can't contain colons.\n"},
        {{"-D", "pw", "a:b"}, "troip-passwd: Username \"a:b\" is invalid: can't contain colons.\n"},
        {{"pw", "mallory\nroot:x", "x"},
         "troip-passwd: Username \"mallory\\nroot:x\" is invalid: can't contain colons.\n"},
        {{"pw", "mallory\nroot", "x"}, "troip-passwd: Username \"mallory\\nroot" + control},
        {{"-D", "pw", "alice\n"}, "troip-passwd: Username \"alice\\n" + control},
        {{"pw", "a\rb", "x"}, "troip-passwd: Username \"a\\rb" + control},
        {{"pw", "a\tb", "x"}, "troip-passwd: Username \"a\\tb" + control},
        {{"pw", "a\x1b[2Jb", "x"}, "troip-passwd: Username \"a\\x1b[2Jb" + control},
        {{"pw", "#bob", "x"}, "troip-passwd: Username \"#bob\" is invalid: can't start with \"#\".\n"},
        {{"pw", "  #bob", "x"}, "troip-passwd: Username \"  #bob\" is invalid: can't start with \"#\".\n"},
    };
    const std::string content = "alice:" + kForeign2b + "\n";
    // Written once for all cases, as none of them may change it; each case checks that.
    WriteBytes(Work("pw"), content);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadBytes(Work("pw")), content);
    }
}

// 26 + 67 + 65 = 158 bytes. Tests rely on this size for their file-size limits and cut the file at
// it to look at the lines added behind.
const std::string kThreeLines = "# users of the lab server\n"
                                "alice:" +
                                kForeign2b + "\nbob:" + kForeign2y + "\n";

TEST_F(ToolTest, AFailedRewriteLeavesTheOriginalAndNoTemporaryFile)
{
    struct Case
    {
        std::string what;
        RunEnvironment environment;
        std::vector<std::string> args;
        std::string err;
    };
    RunEnvironment smallFiles;
    // Below the 158 bytes of the old content, so the rewrite must fail part-way, and above the 50
    // of the error message, which goes to a file under the same limit.
    smallFiles.fileSizeLimit = 100;
    const std::vector<Case> cases = {
        {"disk full part-way",
         smallFiles,
         {"pw", "carol", "x"},
         "troip-passwd: I/O error writing the password file\n"},
    };
    // Guards the premise: with a shorter fixture the limit might not be reached in copying the old
    // lines.
    ASSERT_GT(kThreeLines.size(), 100u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteBytes(Work("pw"), kThreeLines);
        // A mode a new file wouldn't get under a usual umask, so a replacement or a changed mode
        // would show below.
        fs::permissions(Work("pw"), fs::perms(0666));
        const RunResult result = Run(c.args, c.environment);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadBytes(Work("pw")), kThreeLines);
        EXPECT_EQ(fs::status(Work("pw")).permissions(), fs::perms(0666));
        EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"pw"}));
    }
}

// In a folder the user may not write no new file can be made beside the file; the file itself can
// be written, and is.
TEST_F(ToolTest, AWritableFileInAFolderClosedToTheUserIsRewrittenInPlace)
{
    // Matters only for root, who has to become "nobody" for these runs. An ordinary user closes
    // the folder to itself by the mode 0555.
    if (geteuid() == 0 && !NobodyCanRunTheTool())
        GTEST_SKIP() << "user " << kNobody << " cannot run " << TROIP_PASSWD_PATH
                     << ": a folder above it is closed to that user; build elsewhere (such as below /tmp) to "
                        "run these cases";
    struct Case
    {
        std::string what;
        bool oldLockFile; // left by an older run, closed to the user
        std::vector<std::string> args;
        std::vector<ExpectedLine> lines;
    };
    const std::vector<Case> cases = {
        {"addition",
         false,
         {"-q", "pw", "carol", "x"},
         {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
          Verbatim("bob:" + kForeign2y), Entry("carol", "x")}},
        {"update",
         false,
         {"-q", "pw", "alice", "y"},
         {Verbatim("# users of the lab server"), Entry("alice", "y"), Verbatim("bob:" + kForeign2y)}},
        {"removal",
         false,
         {"-qD", "pw", "alice"},
         {Verbatim("# users of the lab server"), Verbatim("bob:" + kForeign2y)}},
        {"an old lock file",
         true,
         {"-q", "pw", "carol", "x"},
         {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
          Verbatim("bob:" + kForeign2y), Entry("carol", "x")}},
    };
    // Root could write in the folder whatever its mode, so as root the tool has to run as somebody
    // else for this test to mean anything.
    RunEnvironment unprivileged;
    unprivileged.unprivileged = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before left the folder at 0555; an ordinary user has to open it again to
        // prepare the files.
        fs::permissions(m_work, fs::perms(0755));
        fs::remove(Work("pw.lock"));
        WriteBytes(Work("pw"), kThreeLines);
        // When the tests run as root the file is root's and the tool runs as "nobody", who can
        // write it only because everybody may.
        fs::permissions(Work("pw"), fs::perms(0666));
        if (c.oldLockFile)
        {
            WriteBytes(Work("pw.lock"), "");
            fs::permissions(Work("pw.lock"), fs::perms(0600));
        }
        // Taken after the preparation, so that in the last case the old lock file is expected to
        // be still there afterwards.
        const std::vector<std::string> entries = WorkEntries();
        struct stat before;
        ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);
        // Closed only now that the files are in place; from here on the run can neither create,
        // rename nor remove anything in it.
        fs::permissions(m_work, fs::perms(0555));
        const RunResult result = Run(c.args, unprivileged);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        ExpectFileLines(ReadBytes(Work("pw")), c.lines);
        struct stat after;
        ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
        // A file put in place by a rename would have a new inode number, so an equal one shows
        // that the old file was written to.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(WorkEntries(), entries);
    }
}

TEST_F(ToolTest, TheRewrittenFileKeepsItsPermissionsAndLinks)
{
    WriteBytes(Work("pw"), "alice:" + kForeign2b + "\n");
    fs::permissions(Work("pw"), fs::perms(0640));
    // The target is relative, so it is looked up in the folder of the link.
    fs::create_symlink("pw", Work("link"));

    // Goes through the link. Renaming a new file over "link" would turn the link into a file and
    // leave "pw" without the user; the checks below exclude both.
    const RunResult result = Run({"-q", "link", "bob", "secret"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::is_symlink(Work("link")));
    EXPECT_EQ(fs::status(Work("pw")).permissions(), fs::perms(0640));
    ExpectFileLines(ReadBytes(Work("pw")), {Verbatim("alice:" + kForeign2b), Entry("bob", "secret")});
    EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"link", "pw"}));

    // A second name of the file (a hard link) names the new content too: the file is rewritten
    // in place, where a rename would part the names.
    fs::create_hard_link(Work("pw"), Work("other-name"));
    const RunResult linked = Run({"-q", "pw", "carol", "x"});
    EXPECT_EQ(linked.exitCode, 0);
    EXPECT_EQ(linked.err, "");
    EXPECT_EQ(fs::hard_link_count(Work("pw")), 2u);
    EXPECT_EQ(ReadBytes(Work("other-name")), ReadBytes(Work("pw")));
    // The leading line feed makes the match start at a line, so the name isn't found inside some
    // other text.
    EXPECT_NE(ReadBytes(Work("pw")).find("\ncarol:"), std::string::npos);
}

// The user names of the entries in a file, each checked to carry a fresh cost-12 hash.
std::vector<std::string> EntryNames(const std::string& bytes)
{
    std::vector<std::string> names;
    std::istringstream stream(bytes);
    for (std::string line; std::getline(stream, line);)
    {
        const std::size_t colon = line.find(':');
        // A failed EXPECT goes on, and an ASSERT can't be used in a function that returns a value.
        // The `continue` below therefore keeps a line without a colon from being cut up.
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon == std::string::npos)
            continue;
        EXPECT_EQ(line.substr(colon + 1, 7), "$2b$12$") << line;
        // What follows the colon must be 60 characters, the length of a bcrypt hash; a line mixed
        // from two runs would fail here.
        EXPECT_EQ(line.size() - colon - 1, 60u) << line;
        names.push_back(line.substr(0, colon));
    }
    // Runs at the same time finish in no fixed order, so callers compare the sorted names.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ToolTest, RunsAtTheSameTimeKeepEachOthersUsers)
{
    struct Case
    {
        std::string what;
        bool inPlace; // run by members of the file's group, who rewrite it in place
    };
    // The two cases are the two ways to write the file. Both have to make a run read the file
    // again once it gets its turn, else the last writer would drop the users added meanwhile.
    for (const Case& c : {Case{"replacing the file", false}, Case{"rewriting it in place", true}})
    {
        SCOPED_TRACE(c.what);
        if (c.inPlace && (geteuid() != 0 || !CanRunTheTool(kMember)))
            continue; // only root makes a file of a group the test is not a member of
        // The first case leaves a file behind, and -c would refuse it.
        fs::remove(Work("pw"));
        ASSERT_EQ(Run({"-c", "pw", "user00", "first"}).exitCode, 0);
        RunEnvironment environment;
        if (c.inPlace)
        {
            // The file becomes root's, writable for the group, in a folder where the members may
            // make no file. That leaves them rewriting in place as the way to change it.
            ASSERT_EQ(chown(Work("pw").c_str(), 0, kServerGroup), 0);
            ASSERT_EQ(chmod(Work("pw").c_str(), 0660), 0);
            environment.identity = kMember;
        }
        constexpr int kRuns = 20;
        std::vector<Started> runs;
        std::vector<std::string> expected{"user00"};
        for (int i = 1; i <= kRuns; ++i)
        {
            // Two digits make the order of the texts that of the numbers, so `expected` is built
            // sorted, as `EntryNames` gives its list.
            const std::string user = (i < 10 ? "user0" : "user") + std::to_string(i);
            // The index starts at 1 and differs for each run, so each has output files of its own.
            runs.push_back(Start({"-q", "pw", user, "password " + user}, environment, i));
            expected.push_back(user);
        }
        for (const Started& run : runs)
        {
            // A longer limit than usual: the runs wait for one another, so the last one may have
            // nearly all the others ahead of it.
            const RunResult result = Finish(run, std::chrono::seconds(300));
            EXPECT_EQ(result.exitCode, 0);
            // A run that waits long for the others says so.
            if (!result.err.empty())
            {
                EXPECT_EQ(result.err, "Waiting for another change of \"pw\" to finish...\n");
            }
        }
        // One lost update among the 20 would show as a missing name, and a user added twice as an
        // extra one.
        EXPECT_EQ(EntryNames(ReadBytes(Work("pw"))), expected);
        EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"pw"}));
    }
}

TEST_F(ToolTest, TheNextRunRemovesWhatAKilledRunLeftAndNothingElse)
{
    // The long comment brings the file to 67 + 201 = 268 bytes, so a limit of 100 is reached while
    // the old lines are being copied.
    const std::string content = "alice:" + kForeign2b + "\n" + std::string(200, '#') + "\n";
    WriteBytes(Work("pw"), content);
    // Files that only look like a killed run's: the user's own, another file's, a folder, a link.
    const std::vector<std::string> kept = {"pw.backup",
                                           "pw.troip-passwd-new.ABC12",
                                           "pw.troip-passwd-new.ABC123x",
                                           "other.troip-passwd-new.ABC123",
                                           "pw.troip-passwd-new.Dir123",
                                           "pw.troip-passwd-new.Lnk123"};
    // "ABC12" is one character short and "ABC123x" one too long, while "other." belongs to another
    // file. "Dir123" and "Lnk123" have the right form, but are a folder and a link, so the name
    // alone must not decide.
    for (const std::string& name : kept)
    {
        if (name.find("Dir") != std::string::npos)
            fs::create_directory(Work(name));
        else if (name.find("Lnk") != std::string::npos)
            fs::create_symlink("pw.backup", Work(name));
        else
            WriteBytes(Work(name), "mine");
    }

    // Ended by the file-size limit while it writes the new file, as a kill would end it.
    RunEnvironment killed;
    // Ends the run by SIGXFSZ in the middle of a write, at a point that doesn't depend on timing,
    // which a kill from outside couldn't promise.
    killed.fileSizeLimit = 100;
    killed.killedAtFileSizeLimit = true;
    EXPECT_EQ(Run({"pw", "bob", "x"}, killed).exitCode, -1);
    EXPECT_EQ(ReadBytes(Work("pw")), content);
    // What is there beyond the password file and the prepared names. The last part of the
    // temporary file's name isn't known in advance, so it is found by exclusion.
    std::vector<std::string> left;
    for (const std::string& name : WorkEntries())
        if (std::find(kept.begin(), kept.end(), name) == kept.end() && name != "pw")
            left.push_back(name);
    ASSERT_EQ(left.size(), 1u) << "the killed run's new file";
    EXPECT_EQ(left[0].substr(0, std::string("pw.troip-passwd-new.").size()), "pw.troip-passwd-new.");

    // An ordinary change also clears away what the killed run left; no option asks for it, and the
    // run says nothing about it.
    const RunResult next = Run({"-q", "pw", "carol", "y"});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.err, "");
    std::vector<std::string> expected = kept;
    expected.push_back("pw");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WorkEntries(), expected);
    for (const std::string& name : kept)
    {
        // `symlink_status` doesn't follow the link, so the link and the folder are passed over:
        // neither holds the text "mine" itself.
        if (fs::is_regular_file(fs::symlink_status(Work(name))))
        {
            EXPECT_EQ(ReadBytes(Work(name)), "mine") << name;
        }
    }
    ExpectFileLines(ReadBytes(Work("pw")),
                    {Verbatim("alice:" + kForeign2b), Verbatim(std::string(200, '#')), Entry("carol", "y")});
}

TEST_F(ToolTest, APasswordLongerThanTheHashReadsIsRefused)
{
    // bcrypt reads 72 bytes: a longer password would let in every other one with the same start.
    const std::string atLimit(72, 'p');
    struct Case
    {
        std::vector<std::string> args;
    };
    // An addition, an update and a creation: the length is checked in each, and for the last the
    // file "new" may not appear. One byte over the limit, 73, is already refused.
    const std::vector<Case> cases = {
        {{"pw", "carol", atLimit + "q"}},
        {{"pw", "alice", std::string(511, 'p')}},
        {{"-c", "new", "carol", atLimit + "q"}},
    };
    WriteBytes(Work("pw"), kThreeLines);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Password is too long: it can't be longer than 72 bytes.\n");
        EXPECT_EQ(ReadBytes(Work("pw")), kThreeLines);
        EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"pw"}));
    }

    // Exactly 72 bytes are still taken, which pins the limit from the other side.
    const RunResult accepted = Run({"-q", "pw", "carol", atLimit});
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_EQ(accepted.err, "");
    const std::string bytes = ReadBytes(Work("pw"));
    ExpectFileLines(bytes, {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
                            Verbatim("bob:" + kForeign2y), Entry("carol", atLimit)});
    // The first 71 bytes alone don't open the entry, so the 72nd takes part in the hash. The
    // number 6 is the length of "carol:", and the 60 characters behind it are the hash.
    EXPECT_FALSE(Verifies(std::string(71, 'p'), bytes.substr(bytes.rfind("carol:") + 6, 60)));
}

TEST_F(ToolTest, AFailedCreationLeavesNoFileSoThatItCanBeRetried)
{
    struct Case
    {
        std::string what;
        RunEnvironment environment;
        std::vector<std::string> args;
        std::string err;
    };
    RunEnvironment fullDisk;
    // The entry takes 6 + 60 + 1 = 67 bytes and the error message 50, so 60 lies between the two.
    fullDisk.fileSizeLimit = 60; // less than the one entry, more than the message
    RunEnvironment killed = fullDisk;
    killed.killedAtFileSizeLimit = true;
    const std::vector<Case> cases = {
        {"disk full",
         fullDisk,
         {"-c", "pw", "alice", "x"},
         "troip-passwd: I/O error writing the password file\n"},
        {"user name refused",
         {},
         {"-c", "pw", "a:b", "x"},
         "troip-passwd: Username \"a:b\" is invalid: can't contain colons.\n"},
        {"killed while it writes", killed, {"-c", "pw", "alice", "x"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RunResult failed = Run(c.args, c.environment);
        // The killed run is the one case without a message, and it has no exit code of its own
        // either.
        EXPECT_EQ(failed.exitCode, c.err.empty() ? -1 : 2);
        EXPECT_EQ(failed.err, c.err);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Work("pw"))));

        // The same -c again: had the failed run left even an empty "pw", this would end with "Not
        // recreating already existing password file".
        const RunResult retried = Run({"-c", "pw", "alice", "y"});
        EXPECT_EQ(retried.exitCode, 0);
        EXPECT_EQ(retried.err, "");
        ExpectFileLines(ReadBytes(Work("pw")), {Entry("alice", "y")});
        fs::remove(Work("pw"));
    }
}

TEST_F(ToolTest, NodesThatAreNotRegularFilesAreRefusedAndLeftAlone)
{
    // Opening a FIFO for reading waits until somebody writes. A tool that just opened it would
    // hang here and come back with -1 after the timeout.
    ASSERT_EQ(mkfifo(Work("fifo").c_str(), 0666), 0);
    fs::create_symlink("fifo", Work("fifo-link"));
    fs::create_directory(Work("folder"));
    std::vector<std::string> nodes = {"fifo", "fifo-link", "folder"};
    // A device node of its own, like /dev/null: a wrong run must not replace the system's.
    if (geteuid() == 0)
    {
        ASSERT_EQ(mknod(Work("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        fs::create_symlink("null", Work("null-link"));
        nodes.insert(nodes.end(), {"null", "null-link"});
    }
    const std::vector<std::string> before = WorkEntries();
    for (const std::string& node : nodes)
    {
        // Each node is tried with a change, a removal and a creation. All three give the same
        // message, which names the node as the user typed it, also for a link.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{node, "bob", "pw"}, std::vector<std::string>{"-D", node, "bob"},
              std::vector<std::string>{"-c", node, "bob", "pw"}})
        {
            SCOPED_TRACE(Describe(args));
            const RunResult result = Run(args);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "Password file \"" + node + "\" is not a regular file.\n");
        }
    }
    // Neither a node may vanish nor a file appear beside it; the checks below also tell that the
    // nodes kept their kind.
    EXPECT_EQ(WorkEntries(), before);
    EXPECT_TRUE(fs::is_fifo(Work("fifo")));
    EXPECT_TRUE(fs::is_directory(Work("folder")));
    if (geteuid() == 0)
    {
        EXPECT_TRUE(fs::is_character_file(Work("null")));
    }
}

// A POSIX access control list as the system.posix_acl_access attribute holds it: the owner may
// read and write, `reader` may read, the owning group what `groupPermissions` say, others nothing.
std::string AccessListWithReader(uid_t reader, std::uint16_t groupPermissions = 0)
{
    std::string bytes;
    // Appends a number with its lowest byte first, as the attribute stores it on any machine:
    // `add(2, 4)` gives the bytes 02 00 00 00.
    auto add = [&](std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // For the entries that speak of no particular user; only the one of `reader` carries an id.
    constexpr std::uint32_t kUndefinedId = 0xffffffff;
    add(2, 4); // version
    // A list that names a user needs a mask, which caps what named users and the owning group get.
    // The mask is therefore 4 | `groupPermissions`: 0 gives 4 and 6 gives 6, so neither the reader
    // nor the group loses anything to it. With its 5 entries of 8 bytes the text is 44 bytes long.
    const struct
    {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, 6, kUndefinedId},
                   {0x02, 4, reader},
                   {0x04, groupPermissions, kUndefinedId},
                   {0x10, static_cast<std::uint16_t>(4 | groupPermissions), kUndefinedId},
                   {0x20, 0, kUndefinedId}};
    for (const auto& entry : entries)
    {
        add(entry.tag, 2);
        add(entry.permissions, 2);
        add(entry.id, 4);
    }
    return bytes;
}

std::optional<std::string> Attribute(const fs::path& path, const char* name)
{
    // An attribute larger than this buffer would be reported like a missing one. The tests set
    // values far shorter.
    char value[1024];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    // Built with the size, because an access list contains zero bytes and would be cut at the
    // first of them as a C string.
    return std::string(value, static_cast<std::size_t>(size));
}

// Whether the user can open the file for reading, as a server running as that user does.
bool CanRead(uid_t user, const fs::path& path)
{
    // In a child, as the user change can't be undone. The group list is emptied first, so a
    // success comes from the file's own permissions and not from a group the tests run in. A
    // failed drop counts as "can't read".
    const pid_t pid = fork();
    if (pid == 0)
        _exit(setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0 &&
                      open(path.c_str(), O_RDONLY) >= 0
                  ? 0
                  : 1);
    return pid > 0 && WaitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(30)) == 0;
}

TEST_F(ToolTest, TheRewrittenFileKeepsItsAccessListAndExtendedAttributes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a user other than the owner reads the file only when the test runs as root";
    constexpr uid_t kDaemon = 1;
    const std::string accessList = AccessListWithReader(kDaemon);
    WriteBytes(Work("pw"), kThreeLines);
    // Set before the list: a `chmod` on a file with such a list changes its mask, and the bytes
    // would no longer be those of `accessList`.
    ASSERT_EQ(chmod(Work("pw").c_str(), 0600), 0);
    ASSERT_EQ(
        setxattr(Work("pw").c_str(), "system.posix_acl_access", accessList.data(), accessList.size(), 0), 0);
    ASSERT_EQ(setxattr(Work("pw").c_str(), "user.origin", "lab", 3, 0), 0);
    // Makes sure the file system honours the list before the tool is judged by it.
    ASSERT_TRUE(CanRead(kDaemon, Work("pw"))) << "the list lets the server's user read the file";
    struct stat before;
    ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);

    // The removal works on the file the addition wrote, so the list has to survive two rewrites in
    // a row.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "pw", "carol", "x"}, std::vector<std::string>{"-qD", "pw", "alice"}})
    {
        SCOPED_TRACE(Describe(args));
        const RunResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0);
        // Compared byte for byte, so a list rebuilt with other permissions would be noticed, as
        // well as a lost one.
        EXPECT_EQ(Attribute(Work("pw"), "system.posix_acl_access"), accessList);
        EXPECT_EQ(Attribute(Work("pw"), "user.origin"), "lab");
        struct stat after;
        ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(CanRead(kDaemon, Work("pw")));
    }
}

TEST_F(ToolTest, AFileWithoutAListGetsNoneFromItsFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a user other than the owner reads the file only when the test runs as root";
    constexpr uid_t kDaemon = 1;
    const std::string accessList = AccessListWithReader(kDaemon);
    // A default list of a folder is given to each file made in it. A new file that the tool puts
    // in place of the old one would get it too, and let the reader in.
    ASSERT_EQ(setxattr(m_work.c_str(), "system.posix_acl_default", accessList.data(), accessList.size(), 0),
              0);
    WriteBytes(Work("pw"), kThreeLines);
    // The file was made in this folder and so received the list as well; without this step the
    // test would begin with the very thing it must not find at the end.
    ASSERT_EQ(removexattr(Work("pw").c_str(), "system.posix_acl_access"), 0)
        << "made without the folder's list";
    ASSERT_EQ(chmod(Work("pw").c_str(), 0600), 0);

    const RunResult result = Run({"-q", "pw", "carol", "x"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(Attribute(Work("pw"), "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(fs::status(Work("pw")).permissions(), fs::perms(0600));
    // The old file was closed to this user, and changing an entry must not open it.
    EXPECT_FALSE(CanRead(kDaemon, Work("pw")));
}

TEST_F(ToolTest, ARunByRootLeavesAFileOfAnotherUserToThatUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root changes a file of another user";
    if (!NobodyCanRunTheTool())
        GTEST_SKIP() << "user " << kNobody << " cannot run " << TROIP_PASSWD_PATH
                     << ": a folder above it is closed to that user";
    struct Case
    {
        std::string what;
        mode_t fileMode;
        bool oldLockOfRoot; // left by an older run that kept a lock file of its own as root's
    };
    // With 0600 and 0660 a file that came out owned by root would shut its owner out altogether;
    // with 0644 the owner could still read but not change it. The old lock file is root's alone,
    // so the owner's run must manage without opening it.
    const std::vector<Case> cases = {
        {"owner only", 0600, false},
        {"owner and group", 0660, false},
        {"read by all, written by the owner", 0644, false},
        {"a lock file root kept", 0600, true},
    };
    RunEnvironment owner;
    owner.unprivileged = true;
    // The folder is the owner's as well, so nothing but the file itself can stand in the way of
    // the owner's run.
    ASSERT_EQ(chown(m_work.c_str(), kNobody, kNobody), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(Work("pw.lock"));
        WriteBytes(Work("pw"), kThreeLines);
        ASSERT_EQ(chown(Work("pw").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(Work("pw").c_str(), c.fileMode), 0);
        if (c.oldLockOfRoot)
        {
            WriteBytes(Work("pw.lock"), "");
            ASSERT_EQ(chmod(Work("pw.lock").c_str(), 0600), 0);
        }

        const RunResult byRoot = Run({"-q", "pw", "carol", "x"});
        ASSERT_EQ(byRoot.exitCode, 0) << byRoot.err;
        struct stat file;
        ASSERT_EQ(stat(Work("pw").c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, kNobody);
        EXPECT_EQ(file.st_gid, kNobody);
        // The mask strips the bits that tell the kind of file, which `fileMode` doesn't hold.
        EXPECT_EQ(file.st_mode & 07777, c.fileMode);

        // The real proof: after root's run the owner can still change the file.
        const RunResult byOwner = Run({"-q", "pw", "dave", "y"}, owner);
        EXPECT_EQ(byOwner.exitCode, 0);
        EXPECT_EQ(byOwner.err, "");
        // The old lines are cut off first, since `EntryNames` would reject the comment and the
        // foreign hashes. This works because additions go behind the old lines and leave those at
        // their length.
        EXPECT_EQ(EntryNames(ReadBytes(Work("pw")).substr(kThreeLines.size())),
                  (std::vector<std::string>{"carol", "dave"}));
    }
}

// The inode flags of the file, as chattr sets them; nothing where the file system keeps none.
std::optional<int> InodeFlags(const fs::path& path)
{
    // Opening for reading is enough to ask for the flags and also to set them, so it works for
    // files the caller can't write.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool got = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return got ? std::optional<int>(flags) : std::nullopt;
}

bool SetInodeFlags(const fs::path& path, int flags)
{
    // The call replaces the whole set of flags, so a caller has to add its flag to those the file
    // already has; passing FS_NODUMP_FL alone would ask for the others to be cleared.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return set;
}

// An owner's run sees neither the trusted attributes root gave the file nor, through the calls
// that list attributes, its inode flags: a new file in its place would carry neither. Such a run
// rewrites the file itself; root, who sees and sets both, may replace it.
TEST_F(ToolTest, AttributesAndFlagsTheRunCannotCarryKeepTheFileItself)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sets trusted attributes and runs the tool as the file's owner";
    if (!NobodyCanRunTheTool())
        GTEST_SKIP() << "user " << kNobody << " cannot run " << TROIP_PASSWD_PATH
                     << ": a folder above it is closed to that user";
    // A file to try out what the file system can keep, so that a missing ability skips the test
    // and doesn't fail it. It is removed before the first case, which expects "pw" alone in the
    // folder.
    WriteBytes(Work("probe"), "");
    const std::optional<int> probeFlags = InodeFlags(Work("probe"));
    if (!probeFlags || !SetInodeFlags(Work("probe"), *probeFlags | FS_NODUMP_FL))
        GTEST_SKIP() << "the file system of " << m_work << " keeps no inode flags";
    if (setxattr(Work("probe").c_str(), "trusted.origin", "root", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << m_work << " keeps no trusted attributes";
    fs::remove(Work("probe"));

    // The owner may make files in the folder, so a replacement would have been possible.
    ASSERT_EQ(chown(m_work.c_str(), kNobody, kNobody), 0);
    RunEnvironment owner;
    owner.unprivileged = true;
    struct Case
    {
        std::string what;
        bool trusted;
        bool noDump;
        bool byOwner;
    };
    // Either property alone must already be enough to keep the file in place; the last case shows
    // that it isn't done needlessly when the run can carry both.
    const std::vector<Case> cases = {
        {"a trusted attribute, the owner's run", true, false, true},
        {"the no-dump flag, the owner's run", false, true, true},
        {"both, the owner's run", true, true, true},
        {"both, root's run", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removed and not just overwritten, as `WriteBytes` would keep the attributes and flags of
        // the case before.
        fs::remove(Work("pw"));
        WriteBytes(Work("pw"), kThreeLines);
        ASSERT_EQ(chown(Work("pw").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(Work("pw").c_str(), 0640), 0);
        ASSERT_EQ(setxattr(Work("pw").c_str(), "user.origin", "lab", 3, 0), 0);
        if (c.trusted)
        {
            ASSERT_EQ(setxattr(Work("pw").c_str(), "trusted.origin", "root", 4, 0), 0);
        }
        const std::optional<int> flags = InodeFlags(Work("pw"));
        ASSERT_TRUE(flags);
        // Added to the flags the file has from its file system. Without the no-dump flag the same
        // set is written back, and the comparison below still finds a change.
        const int wanted = c.noDump ? *flags | FS_NODUMP_FL : *flags;
        ASSERT_TRUE(SetInodeFlags(Work("pw"), wanted));
        struct stat before;
        ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);

        const RunResult result =
            c.byOwner ? Run({"-q", "pw", "carol", "x"}, owner) : Run({"-q", "pw", "carol", "x"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(EntryNames(ReadBytes(Work("pw")).substr(kThreeLines.size())),
                  std::vector<std::string>{"carol"});
        struct stat after;
        ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
        // By the owner the old file is written to; by root a new one takes its place. Owner, mode,
        // attributes and flags have to be the same either way.
        if (c.byOwner)
        {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        }
        else
        {
            EXPECT_NE(after.st_ino, before.st_ino) << "root's run can replace it with everything on it";
        }
        EXPECT_EQ(after.st_uid, kNobody);
        EXPECT_EQ(after.st_gid, kNobody);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Attribute(Work("pw"), "user.origin"), "lab");
        // Read by the test as root, who sees it; where none was set, none may appear.
        EXPECT_EQ(Attribute(Work("pw"), "trusted.origin"),
                  c.trusted ? std::optional<std::string>("root") : std::nullopt);
        EXPECT_EQ(InodeFlags(Work("pw")), wanted);
        EXPECT_EQ(WorkEntries(), std::vector<std::string>{"pw"}) << "nothing left beside it";
    }
}

// An append-only file (chattr +a) keeps every byte it has. A new user is appended to the file
// itself; a change that needs the file rewritten is refused and leaves it as it was.
TEST_F(ToolTest, AnAppendOnlyFileTakesNewUsersAndNothingElse)
{
    // Called before a file is made, since it may mount a fresh file system on the folder and would
    // hide what was there.
    const std::string unavailable = TroipPasswd::Testing::MakeAppendOnlyCapable(m_work);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    // The destructor runs on every way out, also when an ASSERT ends the test early, and before
    // `TearDown`, which couldn't remove a folder with something mounted on it or with append-only
    // files in it. After a skip above there is nothing to undo.
    struct ReleaseFolder
    {
        const fs::path& folder;
        ~ReleaseFolder() { TroipPasswd::Testing::Release(folder); }
    } release{m_work};

    const std::string refused = "Password file \"pw\" is append-only: a user can be added to it, but no "
                                "entry can be changed or removed.\n";
    // The last line without its line end too: the new line comes after one.
    for (const std::string& original : {kThreeLines, kThreeLines.substr(0, kThreeLines.size() - 1)})
    {
        SCOPED_TRACE(original.back() == '\n' ? "ends with a line end" : "ends without a line end");
        // On the second pass the file still carries the flag and could be neither removed nor
        // emptied. On the first there is no file yet, so the result isn't looked at.
        TroipPasswd::Testing::SetAppendOnly(Work("pw"), false);
        fs::remove(Work("pw"));
        WriteBytes(Work("pw"), original);
        ASSERT_TRUE(TroipPasswd::Testing::SetAppendOnly(Work("pw"), true));
        struct stat before;
        ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);

        const RunResult added = Run({"pw", "carol", "x"});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(added.out,
                  "Password for the user \"carol\" successfully added to the password file \"pw\".\n");
        const std::string appended = ReadBytes(Work("pw"));
        ExpectFileLines(appended, {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
                                   Verbatim("bob:" + kForeign2y), Entry("carol", "x")});
        struct stat after;
        ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        // Flags that can't be read count as 0, so the check fails then too. The other flags of the
        // file don't matter here.
        EXPECT_EQ(InodeFlags(Work("pw")).value_or(0) & FS_APPEND_FL, FS_APPEND_FL);
        EXPECT_EQ(WorkEntries(), std::vector<std::string>{"pw"}) << "nothing left beside it";

        struct Case
        {
            std::vector<std::string> args;
            int exitCode;
            std::string out;
            std::string err;
        };
        // "carol" was added a moment ago, but from then on her line is as fixed as the old ones.
        // The refusals come before a byte is written, so the cases can share one file.
        const std::vector<Case> cases = {
            {{"pw", "carol", "y"}, 2, "", refused},
            {{"pw", "alice", "y"}, 2, "", refused},
            {{"-D", "pw", "carol"}, 2, "", refused},
            {{"-D", "pw", "bob"}, 2, "", refused},
            // Nothing to change: as for any file.
            {{"-D", "pw", "dave"}, 0, "User \"dave\" not found in the password file \"pw\".\n", ""},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(Describe(c.args));
            const RunResult result = Run(c.args);
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(result.out, c.out);
            EXPECT_EQ(result.err, c.err);
            // Compared with the content after the addition, so the appended line is covered as
            // well as the old ones.
            EXPECT_EQ(ReadBytes(Work("pw")), appended) << "left as it was";
            ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(WorkEntries(), std::vector<std::string>{"pw"});
        }
    }
}

// Inside a user namespace of its own (a rootless container) a run has CAP_SYS_ADMIN, but trusted
// attributes stay hidden from it: it rewrites the file itself, as the owner's run does.
TEST_F(ToolTest, ARootOfItsOwnUserNamespaceKeepsTheFileItself)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sets trusted attributes";
    WriteBytes(Work("probe"), "");
    if (setxattr(Work("probe").c_str(), "trusted.origin", "root", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << m_work << " keeps no trusted attributes";
    fs::remove(Work("probe"));
    // Tried in a child because entering a namespace can't be undone: the test process would lose
    // its rights over the system's files for the tests that follow.
    const pid_t probe = fork();
    if (probe == 0)
        _exit(BecomeRootOfOwnUserNamespace() ? 0 : 1);
    if (WaitForChild(probe, std::chrono::steady_clock::now() + std::chrono::seconds(30)) != 0)
        GTEST_SKIP() << "the system starts no user namespace for the test";

    WriteBytes(Work("pw"), kThreeLines);
    ASSERT_EQ(chmod(Work("pw").c_str(), 0640), 0);
    ASSERT_EQ(setxattr(Work("pw").c_str(), "user.origin", "lab", 3, 0), 0);
    ASSERT_EQ(setxattr(Work("pw").c_str(), "trusted.origin", "root", 4, 0), 0);
    struct stat before;
    ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);

    RunEnvironment contained;
    contained.ownUserNamespace = true;
    // Root of the namespace is mapped to the real root, so the run may write root's file. What it
    // lacks is the sight of the trusted attribute, so its loss couldn't be noticed from inside.
    const RunResult result = Run({"-q", "pw", "carol", "x"}, contained);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(EntryNames(ReadBytes(Work("pw")).substr(kThreeLines.size())),
              std::vector<std::string>{"carol"});
    struct stat after;
    ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Attribute(Work("pw"), "user.origin"), "lab");
    // The test process stayed outside the namespace, so it can read what the run could not see.
    EXPECT_EQ(Attribute(Work("pw"), "trusted.origin"), "root");
    EXPECT_EQ(WorkEntries(), std::vector<std::string>{"pw"}) << "nothing left beside it";
}

// The file belongs to root and to the group the server reads it through; its members keep it.
TEST_F(ToolTest, AMemberOfTheFilesGroupChangesItAndTheFileStaysTheGroups)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root makes a file of a group the test is not a member of";
    if (!CanRunTheTool(kMember) || !CanRunTheTool(kOtherMember))
        GTEST_SKIP() << "user " << kMember.user << " cannot run " << TROIP_PASSWD_PATH
                     << ": a folder above it is closed to that user";
    constexpr uid_t kDaemon = 1;
    // With 6 for the group the mask is 6 too, so the members keep their right to write and the
    // mode stays 0660 once the list is set.
    const std::string accessList = AccessListWithReader(kDaemon, 6);
    struct Case
    {
        std::string what;
        mode_t folderMode;    // of root's folder
        // In each case the entry must be left as it was found: the list of names is taken after it
        // is made and compared after the runs.
        std::string lockFile; // what an older run left at pw.lock: "", "root's" or "fifo"
    };
    const std::vector<Case> cases = {
        {"folder closed to the members", 0755, ""},
        // A new file there would be the member's and could not be given to root.
        {"folder open to the members", 0777, ""},
        {"a lock file root made at the creation", 0755, "root's"},
        {"a FIFO where a lock file was", 0777, "fifo"},
    };
    RunEnvironment member;
    member.identity = kMember;
    RunEnvironment otherMember;
    otherMember.identity = kOtherMember;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Back to the mode for the preparation; the mode of the case is set last, when the files
        // are there.
        fs::permissions(m_work, fs::perms(0755));
        fs::remove(Work("pw.lock"));
        WriteBytes(Work("pw"), kThreeLines);
        ASSERT_EQ(chown(Work("pw").c_str(), 0, kServerGroup), 0);
        ASSERT_EQ(chmod(Work("pw").c_str(), 0660), 0);
        ASSERT_EQ(
            setxattr(Work("pw").c_str(), "system.posix_acl_access", accessList.data(), accessList.size(), 0),
            0);
        ASSERT_EQ(setxattr(Work("pw").c_str(), "user.origin", "lab", 3, 0), 0);
        if (c.lockFile == "root's")
        {
            WriteBytes(Work("pw.lock"), "");
            ASSERT_EQ(chmod(Work("pw.lock").c_str(), 0600), 0);
        }
        else if (c.lockFile == "fifo")
        {
            // A run that opened this as a lock file could wait forever for the other end, which
            // would show as -1.
            ASSERT_EQ(mkfifo(Work("pw.lock").c_str(), 0600), 0);
        }
        fs::permissions(m_work, fs::perms(c.folderMode));
        const std::vector<std::string> entries = WorkEntries();
        struct stat before;
        ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);

        const RunResult first = Run({"-q", "pw", "carol", "x"}, member);
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(first.err, "");
        // The second member works on what the first one left, so a file that had passed to the
        // first would fail here. Without -q it also shows that the success message is the usual
        // one.
        const RunResult second = Run({"pw", "dave", "y"}, otherMember);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(second.err, "");
        EXPECT_EQ(second.out,
                  "Password for the user \"dave\" successfully added to the password file \"pw\".\n");

        ExpectFileLines(ReadBytes(Work("pw")),
                        {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
                         Verbatim("bob:" + kForeign2y), Entry("carol", "x"), Entry("dave", "y")});
        struct stat after;
        ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
        // Three things would tell of a replacement: another inode, the member as owner, or the
        // member's primary group. Checked after both runs, so neither may have made one.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, kServerGroup);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Attribute(Work("pw"), "system.posix_acl_access"), accessList);
        EXPECT_EQ(Attribute(Work("pw"), "user.origin"), "lab");
        EXPECT_TRUE(CanRead(kDaemon, Work("pw")));
        EXPECT_EQ(WorkEntries(), entries);
    }
}

// The member's own file of the group: a new file could be the member's and the group's, but not
// carry a security attribute, which every user sees and only root may set, so the file is
// rewritten in place and keeps it.
TEST_F(ToolTest, AnAttributeTheUserMayNotSetKeepsTheFileInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sets a security attribute";
    if (!CanRunTheTool(kMember))
        GTEST_SKIP() << "user " << kMember.user << " cannot run " << TROIP_PASSWD_PATH
                     << ": a folder above it is closed to that user";
    WriteBytes(Work("pw"), kThreeLines);
    // Owner and group are ones the member could give to a new file, so they are no reason to keep
    // the old one. That leaves the security attribute as the thing in the way.
    ASSERT_EQ(chown(Work("pw").c_str(), kMember.user, kServerGroup), 0);
    ASSERT_EQ(chmod(Work("pw").c_str(), 0660), 0);
    if (setxattr(Work("pw").c_str(), "security.origin", "lab", 3, 0) != 0)
        GTEST_SKIP() << "a security module of the system refuses the attribute: " << std::strerror(errno);
    ASSERT_EQ(setxattr(Work("pw").c_str(), "user.origin", "lab", 3, 0), 0);
    // Open to everybody, so a closed folder can't be the reason why the file is written in place.
    fs::permissions(m_work, fs::perms(0777)); // room for a new file of the member's
    struct stat before;
    ASSERT_EQ(stat(Work("pw").c_str(), &before), 0);

    RunEnvironment member;
    member.identity = kMember;
    const RunResult result = Run({"-q", "pw", "carol", "x"}, member);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    ExpectFileLines(ReadBytes(Work("pw")),
                    {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
                     Verbatim("bob:" + kForeign2y), Entry("carol", "x")});
    struct stat after;
    ASSERT_EQ(stat(Work("pw").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(after.st_uid, kMember.user);
    EXPECT_EQ(after.st_gid, kServerGroup);
    EXPECT_EQ(Attribute(Work("pw"), "security.origin"), "lab");
    EXPECT_EQ(Attribute(Work("pw"), "user.origin"), "lab");
    EXPECT_EQ(WorkEntries(), std::vector<std::string>{"pw"}) << "no new file left beside it";
}

// Where the file is rewritten in place, the room for the new lines is taken before any old line
// is overwritten.
TEST_F(ToolTest, ARewriteInPlaceThatFindsNoRoomLeavesTheOldLines)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root makes a file of a group the test is not a member of";
    if (!CanRunTheTool(kMember))
        GTEST_SKIP() << "user " << kMember.user << " cannot run " << TROIP_PASSWD_PATH
                     << ": a folder above it is closed to that user";
    WriteBytes(Work("pw"), kThreeLines);
    ASSERT_EQ(chown(Work("pw").c_str(), 0, kServerGroup), 0);
    ASSERT_EQ(chmod(Work("pw").c_str(), 0660), 0);
    RunEnvironment fullDisk;
    fullDisk.identity = kMember;
    // 158 + 10 = 168 bytes, while the new content needs 158 + 67 = 225. The old lines fit and the
    // new entry doesn't.
    fullDisk.fileSizeLimit = kThreeLines.size() + 10; // less than one more entry
    RunEnvironment killed = fullDisk;
    killed.killedAtFileSizeLimit = true;

    const RunResult refused = Run({"pw", "carol", "x"}, fullDisk);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "troip-passwd: I/O error writing the password file\n");
    // The same bytes and the same length: the room taken before the failure has been given back.
    EXPECT_EQ(ReadBytes(Work("pw")), kThreeLines);

    // Ended while it takes the room: the old lines, then blank ones, which read as the old file.
    EXPECT_EQ(Run({"pw", "carol", "x"}, killed).exitCode, -1);
    const std::string left = ReadBytes(Work("pw"));
    EXPECT_EQ(left.substr(0, kThreeLines.size()), kThreeLines);
    // From the end of the old lines on there may be line feeds only. Nothing there at all passes
    // too; the limit allows 10 at most.
    EXPECT_EQ(left.find_first_not_of('\n', kThreeLines.size()), std::string::npos);

    RunEnvironment member;
    member.identity = kMember;
    const RunResult next = Run({"-q", "pw", "carol", "y"}, member);
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.err, "");
    std::vector<ExpectedLine> lines = {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
                                       Verbatim("bob:" + kForeign2y)};
    // One empty line for each byte left over, so the expectation fits however far the killed run
    // came. The next run keeps them like any blank line and adds its user behind them.
    lines.insert(lines.end(), left.size() - kThreeLines.size(), Verbatim(""));
    lines.push_back(Entry("carol", "y"));
    ExpectFileLines(ReadBytes(Work("pw")), lines);
}

// Whether the run waits in a lock that blocks, on the file now at the path (not on one renamed
// over since).
bool WaitsForTheLockOf(pid_t run, const fs::path& file)
{
    // The kernel shows a blocked process's system call here: its number, then the arguments in
    // hexadecimal. For a running process there is a word in place of the number, so reading it
    // fails and the answer is no. The same happens when the process is gone.
    const std::string process = "/proc/" + std::to_string(run);
    std::istringstream call(ReadBytes(process + "/syscall"));
    long number = -1;
    std::string fd, operation;
    if (!(call >> number >> fd >> operation) || number != SYS_flock ||
        std::stoul(operation, nullptr, 16) != LOCK_EX)
        return false;
    // LOCK_EX alone is the call that waits; with LOCK_NB added the value differs and doesn't
    // count. Descriptor and path are then compared by device and inode, since one path can name
    // two files in turn.
    struct stat locked;
    struct stat named;
    return stat((process + "/fd/" + std::to_string(std::stoul(fd, nullptr, 16))).c_str(), &locked) == 0 &&
           stat(file.c_str(), &named) == 0 && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

TEST_F(ToolTest, ARunThatWaitsForAnotherSaysSoOnceAndGoesOn)
{
    // The other run's lock is on the file itself; it puts a file with one more user in its place,
    // which a third run may hold locked in turn.
    for (const bool newFileLocked : {false, true})
    {
        SCOPED_TRACE(newFileLocked ? "the new file locked too" : "the new file free");
        WriteBytes(Work("pw"), kThreeLines);
        // O_CLOEXEC is needed: a `flock` belongs to the open file, which the forked child shares.
        // Without it the tool would carry the descriptor along, and the lock would last after the
        // test closes its own. Reading is enough for an exclusive lock.
        const int held = open(Work("pw").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);

        // Outputs of their own: the waiting line of the case before is no sign of this run's.
        const Started run = Start({"-q", "pw", "carol", "x"}, {}, newFileLocked ? 1 : 0);
        const std::string waiting = "Waiting for another change of \"pw\" to finish...\n";
        // One limit for both waits of the case, so that a tool that never speaks fails the test
        // and doesn't hang it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The tool writes to a file, so its message can be read while it still runs. Until the
        // child has made that file the text is just empty.
        while (ReadBytes(run.err) != waiting && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ReadBytes(run.err), waiting);
        EXPECT_EQ(ReadBytes(Work("pw")), kThreeLines) << "nothing changes while the other run holds the lock";
        // Prepared under another name and complete before the rename, as a run that replaces the
        // file does it. "dave" is in the new file only.
        WriteBytes(Work("pw.other"), kThreeLines + "dave:" + kForeign2b + "\n");
        // Locked before it gets the name "pw", so there is no moment at which the waiting run
        // could find the new file free.
        const int heldNew = newFileLocked ? open(Work("pw.other").c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (newFileLocked)
        {
            ASSERT_EQ(flock(heldNew, LOCK_EX), 0);
        }
        // The run still waits on the old file, which now has no name. Once it gets that lock it
        // must see that "pw" is another file and start over with it; writing to the old one would
        // lose "carol".
        fs::rename(Work("pw.other"), Work("pw"));
        // Closes the last descriptor of this open file, which releases the lock and lets the run
        // go on.
        close(held);
        if (newFileLocked)
        {
            // Past the quiet wait on the new file's lock, where a second line would come.
            while (!WaitsForTheLockOf(run.pid, Work("pw")) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(WaitsForTheLockOf(run.pid, Work("pw")));
            // Released only after the run was seen to wait here, so the second wait really took
            // place before its messages are counted.
            close(heldNew);
        }

        const RunResult result = Finish(run);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, waiting) << "said once";
        // "dave" stands before "carol", so the run read the file again after it got the lock and
        // didn't use what it had read before.
        ExpectFileLines(ReadBytes(Work("pw")),
                        {Verbatim("# users of the lab server"), Verbatim("alice:" + kForeign2b),
                         Verbatim("bob:" + kForeign2y), Verbatim("dave:" + kForeign2b), Entry("carol", "x")});
    }
}

TEST_F(ToolTest, ACreatedFileGetsTheModeTheUmaskGives)
{
    struct Case
    {
        mode_t umask;
        mode_t mode;
    };
    // The tool asks for 0666 and the umask takes its bits away: 022 leaves 0644, 077 leaves 0600
    // and 027 leaves 0640.
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{027, 0640}})
    {
        // Shown in decimal when a check fails: 022 reads 18, 077 reads 63 and 027 reads 23.
        SCOPED_TRACE(c.umask);
        // The mode is decided when the file is made, so each case needs a new one; -c would refuse
        // the old one in any case.
        fs::remove(Work("pw"));
        RunEnvironment environment;
        environment.umask = c.umask;
        const RunResult result = Run({"-cq", "pw", "alice", "x"}, environment);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat status;
        ASSERT_EQ(stat(Work("pw").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
    }
}

} // namespace
