// The simulated-boards file: any text is read without a crash, and the boards read are plugged
// (the USB 2.0, USB 3.0, TRX and PCI Express kinds with their model tables included).
#include "platform/sim/boardfile.h"

#include "FuzzInput.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// The input lives in a file in memory, read through its short name /proc/self/fd/<n>. The TOML
// reader copies the file's name into every piece of text it parses, and a name longer than fits in
// the string itself, as the scratch file's was, cost an allocation each time: half of each run.
class InputFile
{
public:
    InputFile() : m_fd(memfd_create("boardfile-input", MFD_CLOEXEC))
    {
        if (m_fd < 0)
            std::abort();
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    const std::string& Write(const uint8_t* data, size_t size)
    {
        if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InputFile input;
    const std::string& path = input.Write(data, size);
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
