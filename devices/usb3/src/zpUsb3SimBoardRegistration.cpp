// Boards of kind "usb3" can be declared in the simulated-boards file as soon as a program that
// links the simulated board starts; the kind itself comes with the kind's own library. The symbol
// below is what the simulated board's link option asks for, so the linker keeps this file.
#include "zpUsb3SimBoard.h"

extern "C"
{
    extern const int zpUsb3SimBoardLinked;
    const int zpUsb3SimBoardLinked = []
    {
        zpRegisterUsb3SimBoardKind();
        return 1;
    }();
}
