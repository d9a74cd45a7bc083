#pragma once
// The board's firmware version as the windows show it. A board reports -1 for a part of the
// version it does not know: a PCI Express board has a major version only, and a USB board whose
// descriptor could not be read has neither.

#include <wx/string.h>

#include <cstdint>

// "major.minor"; the major version alone when the minor one is unknown; "N/A" when the major one is.
wxString FirmwareVersionText(int32_t major, int32_t minor);
