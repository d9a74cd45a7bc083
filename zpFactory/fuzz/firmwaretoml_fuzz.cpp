// The reader of a firmware directory's "firmware.toml": every group and key the update reads.
#include "zpFactory/programminglib.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// The folder is made once, by the initializer of the static, and each later call returns the same
// path. The process id in its name keeps fuzzing processes that run side by side from overwriting
// each other's file.
const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = []
    {
        const char* dir = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset: process 1234 then uses /tmp/tavrel-fuzz-fw-1234.
        std::filesystem::path made = std::filesystem::path(dir && *dir ? dir : "/tmp") /
                                     ("tavrel-fuzz-fw-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer init;
    wxLog::EnableLogging(false);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ConfigurationFile reads it.
    std::ofstream(Folder() / "firmware.toml", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    using namespace zpFactory::Programming;
    try
    {
        const ConfigurationFile file(wxFileName::DirName(Folder().string()), "firmware.toml");
        for (const char* name : {"factory_firmware", "running_firmware"})
            if (const auto group = file.FindGroup(name))
            {
                // The two reads are guarded separately, so a group refused for a bad "vid" still
                // has its image path read.
                try
                {
                    ReadFirmwareConfiguration(*group);
                }
                catch (const std::runtime_error&)
                {
                }
                try
                {
                    group->GetPath("fx3_firmware");
                }
                catch (const std::runtime_error&)
                {
                }
            }
        if (const auto group = file.FindGroup("bootloader"))
            group->GetPath("fx3_bootloader");
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
