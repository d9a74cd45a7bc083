#pragma once
// The calling thread's last error code, as the operating-system layer leaves it after a call
// that failed, and the text that describes a code.

#include <cstdint>
#include <string>

namespace zpPlatform
{

// Codes the layer sets; the numbers are those the device code expects to see.
enum ErrorCode : uint32_t
{
    ERROR_OK = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_GEN_FAILURE = 31,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_SEM_TIMEOUT = 121,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_IO_PENDING = 997,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_CANNOT_FIND_WND_CLASS = 1407,
    ERROR_CLASS_ALREADY_EXISTS = 1410,
    ERROR_CLASS_DOES_NOT_EXIST = 1411,
    ERROR_CLASS_HAS_WINDOWS = 1412,
    ERROR_INVALID_THREAD_ID = 1444,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

// The system's description of a code, without a trailing line break; "" for a code it does not know.
std::string GetErrorText(uint32_t code);

} // namespace zpPlatform
