// The configuration file: any content is read without a crash; a setting written afterwards is
// there when the file is read again, and a file that was refused or damaged survives as the
// ".damaged" copy, byte for byte.
#include "zpCConfigStore.h"

#include "FuzzInput.h"

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void ReadEverything(wxConfigBase& config, const wxString& group)
{
    config.SetPath(group);
    wxString name;
    long index = 0;
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
        (void)config.Read(name, wxString());
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
        groups.push_back(name);
    for (const wxString& child : groups)
        ReadEverything(config, group == "/" ? "/" + child : group + "/" + child);
    config.SetPath("/");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    // As the program's start-up does: the toolkit's own debug checks (one fires inside its file
    // reader on some files) print a stack trace through an external tool, which is no finding and
    // costs more than the read.
    wxDisableAsserts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer toolkit;
    static SilentLog* log = [] {
        auto* silent = new SilentLog;
        delete wxLog::SetActiveTarget(silent);
        return silent;
    }();
    (void)log;

    const std::string original(reinterpret_cast<const char*>(data), size);
    // In a folder of its own, which takes the ".damaged" copy and the store's own files too.
    static const std::string path = zpFuzz::ScratchFolder("-configstore") + "/tavrel.conf";
    zpFuzz::WriteFile(path, data, size);
    const std::string damaged = path + ".damaged";
    std::remove(damaged.c_str());
    {
        auto store = zpCConfigStore::OpenFile("Tavrel", "Zephlon", path);
        ReadEverything(*store, "/");
        if (!store->IsWritable())
            return 0;
        store->Write("/FuzzCheck/Written", 1234L);
    }
    if (Contents(damaged) != original && std::ifstream(damaged).good())
        std::abort();
    auto again = zpCConfigStore::OpenFile("Tavrel", "Zephlon", path);
    if (again->ReadLong("/FuzzCheck/Written", -1) != 1234)
        std::abort();
    return 0;
}
