#pragma once

class wxTopLevelWindow;

// Asks the window manager to keep a top-level window where the program put it. On GTK a
// position set before the window is shown reaches the manager as the program's choice, which
// managers such as openbox override with their own placement; a position the user chose is
// kept. Call after the position is set and before the window is first shown.
void KeepProgramPosition(wxTopLevelWindow* window);
