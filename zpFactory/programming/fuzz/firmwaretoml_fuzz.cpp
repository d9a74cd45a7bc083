// The reader of a firmware directory's "firmware.toml": every group and key the update reads.
#include "zpFactory/programminglib.h"

#include "FuzzInput.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <string>

// libFuzzer calls this once, before the first input, so the scratch location is settled before
// ScratchFolder is asked for a folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer init;
    wxLog::EnableLogging(false);
    const std::string& folder = zpFuzz::ScratchFolder("-firmware");
    // Each input replaces the file of the one before, and it has to be in place before
    // ConfigurationFile parses it.
    zpFuzz::WriteFile(folder + "/firmware.toml", data, size);
    using namespace zpFactory::Programming;
    try
    {
        const ConfigurationFile file(wxFileName::DirName(wxString::FromUTF8(folder)), "firmware.toml");
        for (const char* name : {"factory_firmware", "running_firmware"})
            if (const auto group = file.FindGroup(name))
            {
                // A std::runtime_error is the expected answer to a malformed group and is
                // swallowed here, so the path below is still read; an exception of another type
                // would escape and end the run.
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
