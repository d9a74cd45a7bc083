// Writes the demo bitstreams of the simulated boards into a folder: demo.bit, with a file header
// as design tools write one, and demo.bin, the bare configuration data. Every simulated board
// kind runs the demo design from either.
//
//   make_demo_bitstreams <folder>

#include "sim/common/bitstream.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (file)
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    zpSim::SimDesign demo;
    demo.demo = true;
    demo.wireInSeed = 0;
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    constexpr size_t kFiller = 4096;
    const bool written = Write(folder / "demo.bit", zpSim::BuildSimBitstream(demo, 96, kFiller)) &&
                         Write(folder / "demo.bin", zpSim::BuildSimBitstream(demo, 0, kFiller));
    return written ? 0 : 1;
}
