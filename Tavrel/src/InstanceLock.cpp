#include "InstanceLock.h"

#include "AppPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

namespace
{

// Keeps the toolkit's texts of a scope instead of showing them.
class CollectedLog : public wxLog
{
public:
    CollectedLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CollectedLog() override { wxLog::SetActiveTarget(m_previous); }
    CollectedLog(const CollectedLog&) = delete;
    CollectedLog& operator=(const CollectedLog&) = delete;
    const wxString& Text() const { return m_text; }

private:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        if (level > wxLOG_Warning)
            return;
        if (!m_text.empty())
            m_text += "\n";
        m_text += message;
    }

    wxLog* m_previous;
    wxString m_text;
};

} // namespace

wxString InstanceLockPath(const wxString& name, const wxString& folder)
{
    wxString path = folder.empty() ? wxGetHomeDir() : folder;
    if (!path.EndsWith("/"))
        path += "/";
    return path + name;
}

bool RemoveStaleInstanceLock(const wxString& path)
{
    const int fd = open(path.fn_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The checker's lock is a record lock on the whole file, which the system releases when its
    // holder ends in any way. Taking it here means no instance runs. Whoever removes the file
    // holds the lock while doing so, and a file another start made in its place since is a
    // different file: it is left alone.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    bool removed = false;
    if (fcntl(fd, F_SETLK, &whole) == 0)
    {
        struct stat locked;
        struct stat named;
        if (fstat(fd, &locked) == 0 && lstat(path.fn_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino)
            removed = unlink(path.fn_str()) == 0;
    }
    close(fd);
    return removed;
}

std::unique_ptr<wxSingleInstanceChecker> TakeInstanceLock(const wxString& name, const wxString& folder,
                                                          wxString& problem)
{
    const CollectedLog collected;
    auto checker = std::make_unique<wxSingleInstanceChecker>();
    if ((folder.empty() || EnsureDirectory(folder)) && checker->Create(name, folder))
        return checker;
    // The toolkit's checker tries to remove a lock file it failed to write once more when it
    // goes: now, while no other start can have taken the name since.
    checker.reset();
    problem = collected.Text();
    return nullptr;
}

namespace
{

// Why no file can be made and written in `folder` (made first when missing), as the system says
// it; "" when one can.
wxString FolderWriteProblem(const wxString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.fn_str().data(), error);
    if (error)
        return wxString::FromUTF8(error.message());
    std::string probe = (folder + "/.write-test-XXXXXX").fn_str().data();
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return wxString::FromUTF8(std::strerror(errno));
    const char byte = 0;
    const bool written = write(fd, &byte, 1) == 1 && fsync(fd) == 0;
    const int writeError = errno;
    close(fd);
    unlink(probe.c_str());
    return written ? wxString() : wxString::FromUTF8(std::strerror(writeError));
}

} // namespace

void ReportInstanceLockProblem(const wxString& lockFolder, const wxString& problem)
{
    // A full or read-only disk: the toolkit's texts name a lock file and an error number, once
    // for each place tried; what is wrong is the settings folder.
    const wxString unwritable = FolderWriteProblem(lockFolder);
    if (!unwritable.empty())
        wxLogError(_("The settings folder \"%s\" cannot be written (%s), so a second Tavrel started on "
                     "these settings is not noticed."),
                   lockFolder, unwritable);
    else
        wxLogError("%s", problem);
}
