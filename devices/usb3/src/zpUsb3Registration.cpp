// The USB 3.0 kind joins the device object's kinds, and boards of kind "usb3" can be declared in
// the simulated-boards file, as soon as a program that links the kind starts. The symbol below is
// what the link option of the library asks for, so the linker keeps this file.
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

extern "C"
{
    extern const int zpUsb3KindLinked;
    const int zpUsb3KindLinked = []
    {
        zpInstallUsb3Kind();
        zpRegisterUsb3SimBoardKind();
        return 1;
    }();
}
