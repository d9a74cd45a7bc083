#pragma once
// The program's built-in PNG images, found by lower-case name. A bundle holds the images of the
// name together with those of the name followed by "_2X", the double-resolution variant.

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

// Empty (invalid) bundle or bitmap when the program has no image of that name.
wxBitmapBundle GetImageBundle(const char* name);
wxBitmap GetImageBitmap(const char* name);
// Every size of the name, as icons.
wxIconBundle GetIconBundle(const char* name);
