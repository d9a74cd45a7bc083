// The look at a shared library's file before it is loaded: any bytes are checked without a crash
// and without reading outside what the file holds, and a file that passes has its ELF header and
// every loadable segment inside it.
#include "FuzzInput.h"

#include "platform/elfcheck.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    return 0;
}

namespace
{

// The checks again over the bytes in memory, which must agree with the file's.
bool Passes(std::span<const uint8_t> bytes, const zpPlatform::ElfTarget& target)
{
    zpPlatform::ElfHeader header;
    if (!zpPlatform::DecodeElfHeader(bytes.first(std::min(bytes.size(), size_t{64})), target, header).empty())
        return false;
    if (!zpPlatform::CheckProgramHeaderTable(header, bytes.size()).empty())
        return false;
    const size_t tableSize = size_t{header.programHeaderCount} * header.programHeaderSize;
    return zpPlatform::CheckLoadableSegments(
               header, bytes.subspan(static_cast<size_t>(header.programHeadersOffset), tableSize),
               bytes.size())
        .empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The inputs are checked for this process's target and for the target the file names, so
    // that the segment checks are reached whatever machine the input was made for.
    const std::span<const uint8_t> bytes(data, size);
    zpPlatform::ElfTarget own = zpPlatform::ThisProcessElfTarget();
    zpPlatform::ElfTarget named = own;
    if (size >= 20)
    {
        named.elfClass = data[4];
        named.byteOrder = data[5];
        named.machine =
            static_cast<uint16_t>(data[5] == 2 ? (data[18] << 8) | data[19] : (data[19] << 8) | data[18]);
    }
    const std::string& path = zpFuzz::WriteInput(data, size, ".so");
    for (const zpPlatform::ElfTarget& target : {own, named})
    {
        const bool passed = zpPlatform::LibraryFileProblem(path, target).empty();
        if (passed != Passes(bytes, target))
            std::abort();
        if (passed && size < zpPlatform::ElfHeaderSize(target.elfClass))
            std::abort();
    }
    return 0;
}
