/*
 * Opens a data file, lets the derived class's Program do the writing, and turns the outcome into a
 * message for the user. ProgramFile owns the stream and closes it after Program returns, so
 * Program must not close it.
 */
#include "ProgrammerBase.h"

#include "platform/readfile.h"

#include <unistd.h>

#include <wx/intl.h>

FlashResult ProgrammerBase::ProgramFile(const wxString& path)
{
    const wxString ioError = wxString::Format(_("IO error on flash data file \"%s\""), path);
    // Only a regular file, opened without waiting: a FIFO would hold the worker until something
    // writes to it, where Cancel cannot reach it.
    const wxCharBuffer encoded = path.fn_str();
    std::FILE* file = nullptr;
    try
    {
        const int fd = zpPlatform::OpenRegularFile(encoded.data() ? encoded.data() : "");
        // From here a successful fdopen owns the descriptor, and fclose releases both; if it
        // fails, the descriptor must be closed separately.
        file = ::fdopen(fd, "rb");
        if (!file)
            ::close(fd);
    }
    catch (const zpPlatform::FileReadError&)
    {
    }
    if (!file)
        return FlashResult::Failure(ioError);
    FlashResult result = Program(file);
    std::fclose(file);
    if (result.done)
        return FlashResult::Success(_("Flash programming completed successfully."));
    if (result.message.empty())
        result.message = ioError;
    return result;
}

int64_t ProgrammerBase::FileLength(std::FILE* file)
{
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t length = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0)
        return -1;
    return length;
}
