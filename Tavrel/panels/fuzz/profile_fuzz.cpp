// The panel-file loader on any input: a profile host on the test device loads the bytes as a
// profile (parsing, version check, handlers, panels, load-time actions) and unloads it again.
// Exceptions that end a load are an expected outcome; crashes, sanitizer reports and hangs are not.
// Needs an X display (make fuzz runs it under tools/with-display.sh).

#include "FuzzInput.h"
#include "ProfileHostRig.h"

#include <exception>

// Windows and the toolkit keep caches and deferred deletions across inputs; they are not leaks of
// the loader.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
const zpFuzz::ProfileHostRig<PanelTestHost>* rig = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zpFuzz::UseScratchInMemory();
    zpFuzz::SkipLeakRuns(argc, argv);
    rig = &zpFuzz::StartProfileHost((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = zpFuzz::WriteInput(data, size, ".xtr");
    try
    {
        rig->host->LoadProfile(wxString::FromUTF8(path));
    }
    catch (const std::exception&)
    {
        // A reader that throws ends the load; the next load starts with an unload.
    }
    rig->host->UnloadProfile();
    // Destroyed panels go at idle time.
    rig->Dispatch(true);
    return 0;
}
