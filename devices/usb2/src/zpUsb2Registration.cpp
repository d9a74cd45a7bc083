// The USB 2.0 kind joins the device object's kinds as soon as a program that links the kind's library
// starts, whether or not its simulated board is linked too. The symbol below is what the library's
// link option asks for, so the linker keeps this file.
#include "zpCUsbTavrel.h"

extern "C"
{
    extern const int zpUsb2KindLinked;
    const int zpUsb2KindLinked = []
    {
        zpInstallUsb2Kind();
        return 1;
    }();
}
