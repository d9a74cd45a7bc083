#pragma once

#include <wx/gdicmn.h>

#include <vector>

class wxTopLevelWindow;

// Asks the window manager to keep a top-level window where the program put it. On GTK a
// position set before the window is shown reaches the manager as the program's choice, which
// managers such as openbox override with their own placement; a position the user chose is
// kept. Call after the position is set and before the window is first shown.
void KeepProgramPosition(wxTopLevelWindow* window);

// The top-most, then left-most place inside the area for a window of the size that covers none
// of the occupied rectangles and keeps the gap to each of them; false when the area has no such
// place.
bool FindFreePlace(const wxRect& area, const wxSize& size, const std::vector<wxRect>& occupied, int gap,
                   wxPoint& place);
