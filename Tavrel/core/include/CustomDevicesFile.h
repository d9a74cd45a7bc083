#pragma once
// The user's own board models: customdevices.toml read at start-up and every valid definition
// registered with the device layer's product tables. A fault in a file is a warning naming the
// file; reading that file ends there, the definitions before the fault stay registered, and
// start-up goes on.

#include <wx/string.h>

// Reads customdevices.toml from the user's data folder, then from the program's folder; the
// definitions of both accumulate.
void ReadCustomDevices();

// Reads and registers the definitions of customdevices.toml in the folder; nothing happens when
// nothing is there.
void ReadCustomDevicesFromPath(const wxString& directory);
