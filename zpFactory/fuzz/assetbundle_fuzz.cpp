// The extraction of a downloaded asset bundle into its temporary folder.
#include "zpFactory/tempbundle.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer init;
    wxLog::EnableLogging(false);
    const std::vector<unsigned char> bundle(data, data + size);
    zpFactory::TempBundle folder;
    zpFactory::SaveAssets(folder.Path(), bundle);
    return 0;
}
