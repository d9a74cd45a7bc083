#include <wx/app.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "TavrelApp.h"

namespace
{

// File names are bytes. The toolkit reads them in the locale's encoding unless told otherwise,
// so under the C locale a name with letters beyond ASCII could not be opened; the system's own
// rule (UTF-8 unless the user names another encoding) holds instead.
void ReadFileNamesAsUtf8()
{
    if (!std::getenv("G_BROKEN_FILENAMES"))
        setenv("G_FILENAME_ENCODING", "UTF-8", 0);
}

// The toolkit drops an argument that is not text in the locale's encoding, and a path of bytes
// that are not UTF-8 with it. Read with the toolkit's own conversion of UTF-8 file names, which
// keeps each byte that is not UTF-8 as a character of its own, every argument arrives, and a path
// names the same file again.
std::vector<wxChar*> WideArguments(int argc, char** argv)
{
    static std::vector<wxWCharBuffer> kept;
    // The encoding the toolkit reads file names in: the first one the variable names, the
    // locale's for "@locale".
    const char* named = std::getenv("G_FILENAME_ENCODING");
    const wxString encoding = wxString(named ? named : "").BeforeFirst(',');
    std::unique_ptr<wxMBConv> fileNames;
    if (encoding.empty() || encoding.CmpNoCase("@locale") == 0)
        fileNames.reset(wxConvLocal.Clone());
    else
        fileNames = std::make_unique<wxConvBrokenFileNames>(encoding);
    std::vector<wxChar*> wide;
    for (int i = 0; i < argc; ++i)
    {
        kept.push_back(fileNames->cMB2WC(argv[i]));
        wide.push_back(kept.back().data());
    }
    wide.push_back(nullptr);
    return wide;
}

} // namespace

int main(int argc, char** argv)
{
    // Programming errors are checked in debug builds only; a user never sees an assertion box.
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    // Until the toolkit has a display, messages go to the terminal: the toolkit's own target
    // would show them in a message box, which without a display ends the program with a trap.
    wxLog::SetActiveTarget(new wxLogStderr);
    ReadFileNamesAsUtf8();
    // Created here rather than by the toolkit's factory: the application lives in a library.
    wxApp::SetInstance(new TavrelApp);
    static std::vector<wxChar*> arguments = WideArguments(argc, argv);
    return wxEntry(argc, arguments.data());
}
