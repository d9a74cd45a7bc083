// The TRX kind joins the device object's kinds, and boards of kind "trx" can be declared in the
// simulated-boards file, as soon as a program that links the kind starts. The symbol below is
// what the link option of the library asks for, so the linker keeps this file.
#include "zpCUsbTRX.h"
#include "zpTrxSimBoard.h"

extern "C"
{
    extern const int zpTrxKindLinked;
    const int zpTrxKindLinked = []
    {
        zpInstallTrxKind();
        zpRegisterTrxSimBoardKind();
        return 1;
    }();
}
