// The PCI Express kind joins the device object's kinds as soon as a program that links the kind's library
// starts, whether or not its simulated board is linked too. The symbol below is what the library's
// link option asks for, so the linker keeps this file.
#include "zpCPCITavrel.h"

extern "C"
{
    extern const int zpPCIeKindLinked;
    const int zpPCIeKindLinked = []
    {
        zpInstallPCIeKind();
        return 1;
    }();
}
