// The TRX kind joins the device object's kinds as soon as a program that links the kind's library
// starts, whether or not its simulated board is linked too. The symbol below is what the library's
// link option asks for, so the linker keeps this file.
#include "zpCUsbTRX.h"

extern "C"
{
    extern const int zpTrxKindLinked;
    const int zpTrxKindLinked = []
    {
        zpInstallTrxKind();
        return 1;
    }();
}
