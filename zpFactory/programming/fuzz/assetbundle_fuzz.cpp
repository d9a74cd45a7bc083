// The extraction of a downloaded asset bundle into its temporary folder.
#include "zpFactory/tempbundle.h"

#include "FuzzInput.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <vector>

// The bundle's folder is a temporary folder of the toolkit's, which follows TMPDIR.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer init;
    wxLog::EnableLogging(false);
    const std::vector<unsigned char> bundle(data, data + size);
    zpFactory::TempBundle folder;
    zpFactory::SaveAssets(folder.Path(), bundle);
    return 0;
}
