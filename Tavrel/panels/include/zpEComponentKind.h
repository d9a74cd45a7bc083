#pragma once
// The kinds of panel component the device window's component list shows, by their element class.

#include <cstdint>

enum zpEComponentKind : int32_t
{
    zpCOMPONENT_PUSHBUTTON = 0,
    zpCOMPONENT_SLIDER = 1,
    zpCOMPONENT_COMBOBOX = 2,
    zpCOMPONENT_TOGGLEBUTTON = 3,
    zpCOMPONENT_TOGGLECHECK = 4,
    zpCOMPONENT_LED = 5,
    zpCOMPONENT_HEX = 6,
    zpCOMPONENT_DIGITENTRY = 7,
    zpCOMPONENT_DIGITDISPLAY = 8,
    zpCOMPONENT_GAUGE = 9,
    zpCOMPONENT_FILEPIPE = 10,
    zpCOMPONENT_TRIGGERBUTTON = 11,
    zpCOMPONENT_TRIGGERSOUND = 12,
    zpCOMPONENT_TRIGGERMESSAGE = 13,
    zpCOMPONENT_TRIGGERLOG = 14,
    zpCOMPONENT_KEYPANEL = 15
};

// Address and bit of a component that has none.
constexpr uint32_t zpCOMPONENT_NO_ADDRESS = 0xFFFFFFFF;
