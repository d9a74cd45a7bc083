#include "tool.h"

#include "commandline.h"
#include "filelock.h"
#include "options.h"
#include "passwordfile.h"
#include "replacementfile.h"
#include "secret.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace TroipPasswd
{

namespace
{

void DeclareCommandLine(Clara::CommandLineParser<Options>& parser)
{
    parser.BindProcessName(&Options::processName);
    parser.AddOption("-?").Name("-h").Name("--help").Describe("Show this message").Bind(&Options::help);
    parser.AddOption("-q")
        .Name("--quiet")
        .Describe("Suppress messages about successful operations")
        .Bind(&Options::quiet);
    parser.AddOption("-c")
        .Name("--create")
        .Describe("Create the password file if it doesn't exist")
        .Bind(&Options::create);
    parser.AddOption("-D")
        .Name("--delete")
        .Describe("Delete the specified user from the password file")
        .Bind(&Options::remove);
    parser.AddPositional(1).Hint("password file").Describe("Password file").Bind(&Options::passwordFile);
    parser.AddPositional(2).Hint("username").Describe("User name").Bind(&Options::userName);
    parser.AddPositional(3).Hint("password").Describe("Password").Bind(&Options::password);
    parser.SetUnknownOptionsAreErrors(true);
}

// The first problem with the arguments, in the order they are checked.
std::optional<std::string> ArgumentProblem(const Options& options)
{
    if (options.passwordFile.empty())
        return "Password file must be specified.\n";
    if (options.userName.empty())
        return "User name must be specified.\n";
    if (options.remove && options.create)
        return "Options -c/--create and -D/--delete can't be used together.\n";
    if (options.remove && !options.password.empty())
        return "Specifying the password doesn't make sense when deleting the user entry.\n";
    if (!options.remove && options.password.empty())
        return "Password must be specified.\n";
    return std::nullopt;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Get() const { return m_fd; }

    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }

    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

PasswordLines ReadLines(const FileDescriptor& file)
{
    std::string content;
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = read(file.Get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("I/O error reading the password file");
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    std::istringstream stream(content);
    return ReadPasswordFile(stream);
}

// What an edit did to the lines and what to tell the user about it.
struct Edit
{
    bool changed = false;
    std::string report;
};

Edit RemoveUser(const Options& options, PasswordLines& lines)
{
    const std::string& user = options.userName;
    const std::string& file = options.passwordFile;
    CheckUserName(user);
    if (!RemoveEntry(lines, user))
        return {false, "User " + Quoted(user) + " not found in the password file " + Quoted(file) + ".\n"};
    if (options.quiet)
        return {true, {}};
    return {true, "User " + Quoted(user) + " removed from the password file " + Quoted(file) + ".\n"};
}

Edit SetPassword(const Options& options, PasswordLines& lines)
{
    const std::string& user = options.userName;
    const std::string& file = options.passwordFile;
    std::string workingCopy = options.password;
    WipeOnExit wipeCopy(workingCopy);
    CheckUserName(user);
    const bool replaced = AddOrUpdateEntry(lines, user, workingCopy);
    WipeText(workingCopy);
    if (options.quiet)
        return {true, {}};
    return {true, "Password for the user " + Quoted(user) + " successfully " +
                      (replaced ? "updated in" : "added to") + " the password file " + Quoted(file) + ".\n"};
}

// Puts the new lines in the file's place, or makes the file with them when `create` is set (it
// exists only once it is whole, so a failed creation leaves nothing behind). Problems the user
// must see as they are go to `err` (false); stream failures throw, to be reported like the other
// file errors.
bool ReplacePasswordFile(const std::string& file, bool create, const PasswordLines& lines, std::ostream& err)
{
    std::ostringstream content;
    WritePasswordFile(lines, content);

    ReplacementFile replacement;
    if (!(create ? replacement.OpenNew(file) : replacement.Open(file)))
    {
        err << (create ? "Failed to create password file " + Quoted(file) + ".\n"
                       : "Failed to reopen password file " + Quoted(file) + " for writing.\n");
        return false;
    }
    if (!replacement.Write(content.str()))
        throw std::runtime_error("I/O error writing the password file");
    if (!replacement.Sync())
        throw std::runtime_error("I/O error flushing the password file");
    if (!replacement.Close())
    {
        err << "Failed to close password file " << Quoted(file) << ".\n";
        return false;
    }
    if (!replacement.Commit())
    {
        err << (create ? "Failed to create password file " : "Failed to replace password file ")
            << Quoted(file) << ".\n";
        return false;
    }
    return true;
}

int FileProblem(std::ostream& err, const std::string& message)
{
    err << message;
    return kExitFileProblem;
}

std::string NotARegularFile(const std::string& file)
{
    return "Password file " + Quoted(file) + " is not a regular file.\n";
}

// Opens the password file for reading; a FIFO or a device is never opened, as opening one can
// wait or act. Gives -1 when it cannot be opened (errno says why), and a descriptor closed again
// when what was opened turned out not to be a regular file (errno EINVAL).
int OpenRegularFile(const std::string& file)
{
    struct stat status;
    if (stat(file.c_str(), &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode))
    {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, in case a FIFO took the file's place since it was looked at.
    const int fd = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Opens the password file under its lock; with `create` set, checks under the lock that it is
// still missing (the descriptor then stays unset). A problem goes to `err` with the exit code.
std::optional<int> OpenLockedPasswordFile(const Options& options, FileLock& lock, FileDescriptor& descriptor,
                                          std::ostream& err)
{
    const std::string& file = options.passwordFile;
    const std::string notRecreating = "Not recreating already existing password file " + Quoted(file) + ".\n";
    const std::string notCreated = "Failed to create password file " + Quoted(file) + ".\n";
    const std::string notOpened =
        "Password file " + Quoted(file) + " couldn't be opened.\nUse -c option to create it if necessary.\n";
    // A run that will fail anyway leaves no lock file behind.
    const int probe = OpenRegularFile(file);
    if (probe < 0 && errno == EINVAL)
        return FileProblem(err, NotARegularFile(file));
    const bool exists = probe >= 0;
    if (exists)
        close(probe);
    if (exists && options.create)
        return FileProblem(err, notRecreating);
    if (!exists && !options.create)
        return FileProblem(err, notOpened);

    const auto sayWaiting = [&] {
        err << "Waiting for another change of " << Quoted(file) << " to finish...\n" << std::flush;
    };
    if (!lock.Acquire(file, sayWaiting))
        return FileProblem(err, options.create ? notCreated
                                               : "Failed to lock password file " + Quoted(file) + ".\n");
    if (options.create)
    {
        // The file is made only when it is whole; one that someone else made meanwhile is kept.
        struct stat status;
        if (lstat(file.c_str(), &status) == 0)
            return FileProblem(err, notRecreating);
        if (errno != ENOENT)
            return FileProblem(err, notCreated);
        return std::nullopt;
    }
    // Opened again now that the lock is held: a run that finished meanwhile put a new file in the
    // place of the one opened above.
    const int fd = OpenRegularFile(file);
    if (fd < 0)
        return FileProblem(err, errno == EINVAL ? NotARegularFile(file) : notOpened);
    descriptor.Reset(fd);
    return std::nullopt;
}

int EditPasswordFile(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::string& file = options.passwordFile;
    if (!options.remove && options.password.size() > kMaxPasswordBytes)
        return FileProblem(err, "Password is too long: it can't be longer than " +
                                    std::to_string(kMaxPasswordBytes) + " bytes.\n");
    // Held until the new file is in place, so that runs at the same time lose none of each other's
    // changes.
    FileLock lock;
    FileDescriptor descriptor(-1);
    if (const std::optional<int> problem = OpenLockedPasswordFile(options, lock, descriptor, err))
        return *problem;
    ReplacementFile::RemoveLeftovers(file);

    try
    {
        PasswordLines lines = descriptor.Valid() ? ReadLines(descriptor) : PasswordLines{};
        descriptor.Close();
        const Edit edit = options.remove ? RemoveUser(options, lines) : SetPassword(options, lines);
        if (!edit.changed)
        {
            out << edit.report;
            return kExitSuccess;
        }
        if (!ReplacePasswordFile(file, options.create, lines, err))
            return kExitFileProblem;
        out << edit.report;
        return kExitSuccess;
    }
    catch (const std::exception& e)
    {
        err << options.processName << ": " << e.what() << "\n";
        return kExitFileProblem;
    }
}

} // namespace

std::optional<int> ParseToolCommandLine(int argc, const char* const argv[], Options& options, std::ostream& out,
                                        std::ostream& err)
{
    Clara::CommandLineParser<Options> parser;
    try
    {
        DeclareCommandLine(parser);
        std::vector<Clara::CommandToken> unused = parser.Parse(argc, argv, options);
        Clara::WipeTokens(unused);
    }
    catch (const std::exception& e)
    {
        err << options.processName << ": " << e.what() << "\n";
        return kExitUsage;
    }

    if (options.help)
    {
        out << parser.HelpText(options.processName) << "\n";
        return kExitSuccess;
    }
    if (const auto problem = ArgumentProblem(options))
    {
        err << *problem;
        return kExitUsage;
    }
    return std::nullopt;
}

int RunTool(int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    Options options;
    WipeOnExit wipePassword(options.password);
    if (const std::optional<int> exitCode = ParseToolCommandLine(argc, argv, options, out, err))
        return *exitCode;
    return EditPasswordFile(options, out, err);
}

} // namespace TroipPasswd
