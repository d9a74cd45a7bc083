// The PCI Express kind joins the device object's kinds, and boards of kind "pcie" can be declared
// in the simulated-boards file, as soon as a program that links the kind starts. The symbol below
// is what the link option of the library asks for, so the linker keeps this file.
#include "zpCPCITavrel.h"
#include "zpPCIeSimBoard.h"

extern "C"
{
    extern const int zpPCIeKindLinked;
    const int zpPCIeKindLinked = []
    {
        zpInstallPCIeKind();
        zpRegisterPCIeSimBoardKind();
        return 1;
    }();
}
