// Boards of kind "trx" can be declared in the simulated-boards file as soon as a program that
// links the simulated board starts; the kind itself comes with the kind's own library. The symbol
// below is what the simulated board's link option asks for, so the linker keeps this file.
#include "zpTrxSimBoard.h"

extern "C"
{
    extern const int zpTrxSimBoardLinked;
    const int zpTrxSimBoardLinked = []
    {
        zpRegisterTrxSimBoardKind();
        return 1;
    }();
}
