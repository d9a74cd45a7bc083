#pragma once
// A simulated board served as a remote device: it answers as the test device does and says it
// is remote.

#include "zpCTestTavrel.h"

class zpCTroipTavrel : public zpCTestTavrel
{
public:
    using zpCTestTavrel::zpCTestTavrel;
    bool IsRemote() override { return true; }
};
