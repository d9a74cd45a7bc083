#pragma once

#include <wx/colour.h>

#include <cstdint>
#include <set>

// The six colours that device windows take in turn, so that every frame of one device carries the
// same mark. Process-wide, GUI thread only. Colours are kept as packed 0x00BBGGRR values, and a
// window always takes the smallest one left: Red, Orange, Green, Yellow, Purple, Blue.
class zpCDeviceColorPool
{
public:
    struct NamedColor
    {
        const char* name;
        uint32_t packed;
    };
    // The six colours in their menu order (Blue, Green, Orange, Purple, Red, Yellow).
    static const NamedColor (&GetTable())[6];

    // Takes the first free colour; false, leaving the colour as it was, when none is left.
    static bool Take(wxColour& color);
    // Gives a pool colour back. A colour that is not one of the six is ignored; one that is free
    // already is reported (it was handed out twice) and changes nothing.
    static void Release(const wxColour& color);
    static bool IsPoolColor(const wxColour& color);
    static bool IsAvailable(const wxColour& color);

    // Refills the pool with all six colours (a fresh start for tests).
    static void Reset();

private:
    static std::set<uint32_t>& Available();
};
