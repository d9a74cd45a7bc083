// The simulated-boards file: any text is read without a crash, and the boards read are plugged
// (the USB 2.0, USB 3.0, TRX and PCI Express kinds with their model tables included).
#include "platform/sim/boardfile.h"

#include "FuzzInput.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = zpFuzz::WriteInput(data, size, ".toml");
    try
    {
        const std::vector<zpSim::BoardDeclaration> boards = zpSim::ReadBoardFile(path);
        zpSim::SimBus bus;
        zpSim::SimPcieDriver pcie;
        zpSim::InstallBoards(bus, boards, &pcie);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
