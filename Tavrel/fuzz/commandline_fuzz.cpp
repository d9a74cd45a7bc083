// The program's command line: the input is split at NUL bytes into the words after the program's
// name, and a fresh application object takes them through the toolkit's start-up step that parses
// the command line (the step TavrelApp::OnInit begins with), which calls the program's option
// declarations and its reading of the parsed options. The toolkit itself is not started: the
// parser needs none of it. Any words are parsed or refused, never a crash; a record of options is
// made only when an option that does something was given.

#include "TavrelApp.h"

#include <wx/log.h>
#include <wx/msgout.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// The usage text of a help request or a refused command line.
class SilentOutput : public wxMessageOutput
{
public:
    void Output(const wxString&) override {}
};

bool StartsWith(const std::string& word, const char* prefix)
{
    return word.rfind(prefix, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    wxDisableAsserts();
    delete wxLog::SetActiveTarget(new SilentLog);
    delete wxMessageOutput::Set(new SilentOutput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words{"Tavrel"};
    words.emplace_back();
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    TavrelApp app;
    app.argc = static_cast<int>(words.size());
    app.argv.Init(app.argc, argv.data());
    const bool parsed = app.wxApp::OnInit();

    const CommandLineOptions* options = app.GetCommandLineOptions();
    if (!options)
        return 0;
    bool doesSomething = false;
    for (const std::string& word : words)
        doesSomething = doesSomething || StartsWith(word, "--realm") || StartsWith(word, "--load-bitfile") ||
                        StartsWith(word, "--load-profile");
    if (!parsed || !doesSomething)
        std::abort();
    return 0;
}
