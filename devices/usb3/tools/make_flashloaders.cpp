// Writes the flash-loader bitstream of every USB 3.0 board model that has an FPGA flash, as
// <folder>/<model name>/flashloader.bit. The simulated boards run it as the design that drives
// their FPGA flash; the program looks for it in bitfiles/ beside itself.
//
//   make_flashloaders <folder>

#include "sim/common/bitstream.h"
#include "zpProductTables.h"
#include "zpUsb3Products.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    zpSim::SimDesign loader;
    loader.flashLoader = true;
    loader.wireInSeed = 0;
    const std::vector<uint8_t> bitstream = zpSim::BuildSimBitstream(loader, 0, 4096);

    std::set<std::string> written;
    for (const zpTProductEntry& row : zpUsb3ProductRows())
    {
        const zpTUsb3ProductProperties* properties = zpFindUsb3ProductProperties(row.match.productBaseID);
        const std::string name = zpFieldText(row.match.productName);
        if (!properties || properties->fpgaFlashSectors == 0 || name.empty() ||
            name.find('/') != std::string::npos || !written.insert(name).second)
            continue;
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / name;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::ofstream file(folder / "flashloader.bit", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bitstream.data()),
                   static_cast<std::streamsize>(bitstream.size()));
        if (!file)
        {
            std::fprintf(stderr, "cannot write %s\n", (folder / "flashloader.bit").c_str());
            return 1;
        }
    }
    return 0;
}
