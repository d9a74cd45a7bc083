#include "tool.h"

#include "commandline.h"
#include "filelock.h"
#include "inplacerewrite.h"
#include "options.h"
#include "passwordfile.h"
#include "replacementfile.h"
#include "secret.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

std::string ReadContent(const FileDescriptor& file)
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
    return content;
}

PasswordLines ParseLines(const std::string& content)
{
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

// Writes the new lines into the new file and closes it. Stream failures throw, to be reported like
// the other file errors; a failed close goes to `err` as it is (false).
bool FillReplacement(ReplacementFile& replacement, const std::string& file, const std::string& content,
                     std::ostream& err)
{
    if (!replacement.Write(content))
        throw std::runtime_error("I/O error writing the password file");
    if (!replacement.Sync())
        throw std::runtime_error("I/O error flushing the password file");
    if (replacement.Close())
        return true;
    err << "Failed to close password file " << Quoted(file) << ".\n";
    return false;
}

// Makes the file with the new lines; it exists only once it is whole, so a failed creation leaves
// nothing behind, and one that someone else made meanwhile is kept. Problems the user must see
// as they are go to `err` (false).
bool CreatePasswordFile(const std::string& file, const std::string& content, std::ostream& err)
{
    const std::string notCreated = "Failed to create password file " + Quoted(file) + ".\n";
    ReplacementFile replacement;
    if (!replacement.OpenNew(file))
    {
        err << notCreated;
        return false;
    }
    if (!FillReplacement(replacement, file, content, err))
        return false;
    if (!replacement.Commit())
    {
        err << (errno == EEXIST ? "Not recreating already existing password file " + Quoted(file) + ".\n"
                                : notCreated);
        return false;
    }
    return true;
}

// Puts the new lines in the place of the file open and locked at `fd`: in a new file renamed over
// it, which readers see whole or not at all, where that new file can be the old one's equal;
// otherwise into the file itself.
bool RewritePasswordFile(const std::string& file, int fd, const std::string& content, std::ostream& err)
{
    ReplacementFile replacement;
    if (!replacement.Open(file))
    {
        RewriteInPlace(fd, content);
        return true;
    }
    if (!FillReplacement(replacement, file, content, err))
        return false;
    if (!replacement.Commit())
    {
        err << "Failed to replace password file " << Quoted(file) << ".\n";
        return false;
    }
    return true;
}

// Whether the file was opened for appending only, as the only way an append-only file opens for
// writing.
bool OnlyAppends(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND) != 0;
}

// An append-only file keeps every byte it has: only a change that adds lines after them can be
// made, by appending those lines.
bool AppendToPasswordFile(const std::string& file, int fd, const std::string& oldContent,
                          const std::string& content, std::ostream& err)
{
    if (content.compare(0, oldContent.size(), oldContent) != 0)
    {
        err << "Password file " << Quoted(file)
            << " is append-only: a user can be added to it, but no entry can be changed or removed.\n";
        return false;
    }
    AppendInPlace(fd, content.substr(oldContent.size()));
    return true;
}

std::string NewContent(const PasswordLines& lines)
{
    std::ostringstream content;
    WritePasswordFile(lines, content);
    return content.str();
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
    // Non-blocking, in case a FIFO took the file's place since it was looked at. An append-only
    // file opens for writing only to append: new users can still be added to it.
    int fd = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EPERM)
        fd = open(file.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC);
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

// Opens the password file and takes its lock; when a run that finished meanwhile put a new file
// in the place of the one locked, that one is opened and locked in turn. A problem goes to `err`
// with the exit code.
std::optional<int> OpenLockedPasswordFile(const std::string& file, FileDescriptor& descriptor,
                                          std::ostream& err)
{
    bool saidWaiting = false;
    const auto sayWaiting = [&]
    {
        saidWaiting = true;
        err << "Waiting for another change of " << Quoted(file) << " to finish...\n" << std::flush;
    };
    for (;;)
    {
        const int fd = OpenRegularFile(file);
        if (fd < 0)
            return FileProblem(err, errno == EINVAL
                                        ? NotARegularFile(file)
                                        : "Password file " + Quoted(file) +
                                              " couldn't be opened.\nUse -c option to create it if "
                                              "necessary.\n");
        descriptor.Reset(fd);
        if (!LockFile(fd, saidWaiting ? std::function<void()>() : sayWaiting))
            return FileProblem(err, "Failed to lock password file " + Quoted(file) + ".\n");
        if (StillNames(file.c_str(), fd))
            return std::nullopt;
    }
}

// Checks, before anything is made, that the file to be created is missing (a link that leads
// nowhere is not missing: the new file would not be made where it points).
std::optional<int> CheckNewPasswordFile(const std::string& file, std::ostream& err)
{
    struct stat status;
    if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return FileProblem(err, NotARegularFile(file));
    if (lstat(file.c_str(), &status) == 0)
        return FileProblem(err, "Not recreating already existing password file " + Quoted(file) + ".\n");
    return std::nullopt;
}

int EditPasswordFile(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::string& file = options.passwordFile;
    if (!options.remove && options.password.size() > kMaxPasswordBytes)
        return FileProblem(err, "Password is too long: it can't be longer than " +
                                    std::to_string(kMaxPasswordBytes) + " bytes.\n");
    // Holds the lock until the new content is in place, so that runs at the same time lose none
    // of each other's changes.
    FileDescriptor descriptor(-1);
    const std::optional<int> problem =
        options.create ? CheckNewPasswordFile(file, err) : OpenLockedPasswordFile(file, descriptor, err);
    if (problem)
        return *problem;
    if (descriptor.Valid())
        ReplacementFile::RemoveLeftovers(file);

    try
    {
        const std::string oldContent = descriptor.Valid() ? ReadContent(descriptor) : std::string();
        PasswordLines lines = ParseLines(oldContent);
        const Edit edit = options.remove ? RemoveUser(options, lines) : SetPassword(options, lines);
        if (!edit.changed)
        {
            out << edit.report;
            return kExitSuccess;
        }
        const std::string content = NewContent(lines);
        const bool written = options.create ? CreatePasswordFile(file, content, err)
                             : OnlyAppends(descriptor.Get())
                                 ? AppendToPasswordFile(file, descriptor.Get(), oldContent, content, err)
                                 : RewritePasswordFile(file, descriptor.Get(), content, err);
        if (!written)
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

std::optional<int> ParseToolCommandLine(int argc, const char* const argv[], Options& options,
                                        std::ostream& out, std::ostream& err)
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
