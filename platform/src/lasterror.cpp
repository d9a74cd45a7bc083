/*
 * Keeps one error code per thread and turns known codes into English text. A failing platform call
 * stores its code with SetLastError, and the caller reads it back on the same thread with
 * GetLastError.
 */
#include "platform/lasterror.h"

namespace zpPlatform
{

namespace
{
// Being thread-local, it needs no lock, and a failure on one thread cannot overwrite the code
// another is about to read.
thread_local uint32_t t_lastError = 0;
}

// Reading does not clear the code. It stays until the thread stores another, so it says something
// about a call only when that call has reported failure.
uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(uint32_t code)
{
    t_lastError = code;
}

// Depends on the argument alone and leaves the stored code as it is. An unlisted code gives an
// empty string, so callers that show the text need a fallback such as the number.
std::string GetErrorText(uint32_t code)
{
    switch (code)
    {
    case ERROR_OK:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_GEN_FAILURE:
        return "A device attached to the system is not functioning.";
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_SEM_TIMEOUT:
        return "The semaphore timeout period has expired.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_MOD_NOT_FOUND:
        return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
        return "The specified procedure could not be found.";
    case ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case ERROR_IO_PENDING:
        return "Overlapped I/O operation is in progress.";
    case ERROR_DEVICE_NOT_CONNECTED:
        return "The device is not connected.";
    case ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    case ERROR_CANNOT_FIND_WND_CLASS:
        return "Cannot find window class.";
    case ERROR_CLASS_ALREADY_EXISTS:
        return "Class already exists.";
    case ERROR_CLASS_DOES_NOT_EXIST:
        return "Class does not exist.";
    case ERROR_CLASS_HAS_WINDOWS:
        return "Class still has open windows.";
    case ERROR_INVALID_THREAD_ID:
        return "Invalid thread identifier.";
    default:
        return "";
    }
}

} // namespace zpPlatform
