// The USB 2.0 kind joins the device object's kinds, and boards of kind "usb2" can be declared in
// the simulated-boards file, as soon as a program that links the kind starts. The symbol below is
// what the link option of the library asks for, so the linker keeps this file.
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"

extern "C"
{
    extern const int zpUsb2KindLinked;
    const int zpUsb2KindLinked = []
    {
        zpInstallUsb2Kind();
        zpRegisterUsb2SimBoardKind();
        return 1;
    }();
}
