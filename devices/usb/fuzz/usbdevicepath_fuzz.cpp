// USB device paths as the system's enumeration and notifications give them: any text is parsed
// without a crash, and a serial taken from a path is at most 10 characters long.
#include "WinUsbConnection.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path(reinterpret_cast<const char*>(data), size);
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool generated = false;
    const std::string serial = ParseUsbDevicePath(path, &vendorId, &productId, &generated);
    if (serial.size() > 10)
        std::abort();
    if (!generated && !serial.empty() && path.find("#" + serial + "#") == std::string::npos)
        std::abort();
    return 0;
}
