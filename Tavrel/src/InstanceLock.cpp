#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/utils.h>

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
