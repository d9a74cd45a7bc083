/*
 * Formats 3 and 1 as "3.1", 3 and -1 as "3".
 */
#include "FirmwareVersionText.h"

#include <wx/intl.h>

wxString FirmwareVersionText(int32_t major, int32_t minor)
{
    if (major < 0)
        return _("N/A");
    if (minor < 0)
        return wxString::Format("%d", major);
    return wxString::Format("%d.%d", major, minor);
}
