// The toolkit is not started in these tests: colour names need its colour database, which the
// program's start-up makes; make one here.
#include <wx/gdicmn.h>

namespace
{
struct ColourDatabase
{
    ColourDatabase()
    {
        if (!wxTheColourDatabase)
            wxTheColourDatabase = new wxColourDatabase;
    }
} g_colourDatabase;
} // namespace
