/*
 * Decides from a file's ELF headers whether it can be loaded as a library into this process, and
 * gives the reason in words if not. LibraryFileProblem opens the file and reads its header and
 * program header table. The decoding and checking functions work on bytes in memory. Each check
 * returns an empty string when it finds nothing wrong, and the first problem ends the run. The
 * order matters, because later steps index by the class and sizes that earlier ones have accepted.
 */
#include "platform/elfcheck.h"

#include "descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// The linker's symbol at the ELF header of the module it links, here the module this code is in.
extern "C" const unsigned char __ehdr_start[] __attribute__((visibility("hidden")));

namespace zpPlatform
{

namespace
{

constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;
constexpr uint16_t kTypeSharedObject = 3;
constexpr uint32_t kSegmentLoad = 1;
constexpr size_t kIdentSize = 16;
constexpr size_t kClassOffset = 4;
constexpr size_t kByteOrderOffset = 5;
constexpr size_t kVersionOffset = 6;
constexpr size_t kTypeOffset = 16;
constexpr size_t kMachineOffset = 18;
// The larger of the two header sizes, so one read serves both classes before the class is known.
constexpr size_t kMaxHeaderSize = 64;

// The places of the fields that differ between the classes.
struct ClassLayout
{
    size_t headerSize;
    size_t programHeadersOffsetAt;
    size_t programHeaderSizeAt;
    size_t programHeaderCountAt;
    size_t entrySize; // of one program header
    size_t segmentOffsetAt;
    size_t segmentFileSizeAt;
};

constexpr ClassLayout kLayout32{52, 28, 42, 44, 32, 4, 16};
// In the order of the fields: a header of 64 bytes, the table's offset at 32, the entry size at 54
// and the entry count at 56. Each entry has 56 bytes, with the segment's file offset at 8 and its
// size in the file at 32.
constexpr ClassLayout kLayout64{64, 32, 54, 56, 56, 8, 32};

// Null for an unknown class. Callers that dereference the result at once rely on CheckIdent having
// accepted the class.
const ClassLayout* LayoutOf(uint8_t elfClass)
{
    if (elfClass == kClass32)
        return &kLayout32;
    if (elfClass == kClass64)
        return &kLayout64;
    return nullptr;
}

// An unsigned field of `size` bytes at `at` in the file's byte order.
uint64_t ReadField(const uint8_t* bytes, size_t at, size_t size, uint8_t byteOrder)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // Takes the most significant byte first in either order. The little-endian bytes 34 12
        // (hex) are read from index 1 and then index 0, which gives 0x1234. Nothing is checked
        // against the buffer's end, so the caller must have made sure of the size.
        const size_t index = byteOrder == kLittleEndian ? size - 1 - i : i;
        value = (value << 8) | bytes[at + index];
    }
    return value;
}

// A field that is 4 bytes in a 32-bit file and 8 in a 64-bit one.
uint64_t ReadWord(const uint8_t* bytes, size_t at, const ElfTarget& file)
{
    return ReadField(bytes, at, file.elfClass == kClass64 ? 8 : 4, file.byteOrder);
}

std::string MachineName(uint16_t machine)
{
    switch (machine)
    {
    case 3:
        return "i386";
    case 8:
        return "MIPS";
    case 20:
        return "PowerPC";
    case 21:
        return "64-bit PowerPC";
    case 22:
        return "s390";
    case 40:
        return "ARM";
    case 62:
        return "x86-64";
    case 183:
        return "AArch64";
    case 243:
        return "RISC-V";
    case 258:
        return "LoongArch";
    default:
        // An unlisted machine keeps its number, so the message still says what was found.
        return "machine " + std::to_string(machine);
    }
}

std::string ClassName(uint8_t elfClass)
{
    return elfClass == kClass64 ? "64-bit" : "32-bit";
}

std::string ByteOrderName(uint8_t byteOrder)
{
    return byteOrder == kBigEndian ? "big-endian" : "little-endian";
}

std::string CutShort(uint64_t end, const std::string& what, uint64_t fileSize)
{
    return "the file is cut short: " + what + " ends at byte " + std::to_string(end) +
           ", past the end of the file at byte " + std::to_string(fileSize);
}

// What is wrong with a part of the file of `size` bytes at `offset`, or "" when it lies inside.
std::string OutsideFile(uint64_t offset, uint64_t size, const std::string& what, uint64_t fileSize)
{
    uint64_t end = 0;
    // A plain sum could wrap: an offset 16 below 2^64 plus a size of 32 gives 16, which would seem
    // to lie inside the file.
    if (__builtin_add_overflow(offset, size, &end))
        return "not a valid ELF file: " + what + " ends past any file's end";
    // An end equal to the file size is allowed, since it is the position after the last byte.
    return end > fileSize ? CutShort(end, what, fileSize) : "";
}

std::string CheckIdent(std::span<const uint8_t> bytes)
{
    static constexpr uint8_t kMagic[] = {0x7F, 'E', 'L', 'F'};
    if (bytes.empty())
        return "the file is empty";
    // Compares only as many bytes as there are. A file holding just 0x7F and 'E' passes here and
    // is then reported as cut short, not as something other than ELF.
    if (std::memcmp(bytes.data(), kMagic, std::min(bytes.size(), sizeof kMagic)) != 0)
        return "not an ELF file";
    if (bytes.size() < kIdentSize)
        return CutShort(kIdentSize, "its ELF header", bytes.size());
    if (!LayoutOf(bytes[kClassOffset]))
        return "not a valid ELF file: unknown class " + std::to_string(bytes[kClassOffset]);
    const uint8_t byteOrder = bytes[kByteOrderOffset];
    if (byteOrder != kLittleEndian && byteOrder != kBigEndian)
        return "not a valid ELF file: unknown byte order " + std::to_string(byteOrder);
    if (bytes[kVersionOffset] != 1)
        return "not a valid ELF file: unknown ELF version " + std::to_string(bytes[kVersionOffset]);
    return "";
}

// Names the first difference only. The file type comes before the machine, so an object file for
// another architecture is reported as not being a shared library.
std::string CheckTarget(const ElfHeader& header, const ElfTarget& target)
{
    const ElfTarget& file = header.target;
    if (file.elfClass != target.elfClass)
        return "a " + ClassName(file.elfClass) + " library, and this program is " +
               ClassName(target.elfClass);
    if (file.byteOrder != target.byteOrder)
        return "a " + ByteOrderName(file.byteOrder) + " library, and this program is " +
               ByteOrderName(target.byteOrder);
    if (header.type != kTypeSharedObject)
        return "not a shared library (ELF file type " + std::to_string(header.type) + ")";
    if (file.machine != target.machine)
        return "a library for another architecture (" + MachineName(file.machine) +
               "), and this program runs on " + MachineName(target.machine);
    return "";
}

// Reads up to `count` bytes at `offset`; fewer only at the file's end. False on a read error.
bool ReadAt(int fd, uint64_t offset, size_t count, std::vector<uint8_t>& bytes)
{
    bytes.assign(count, 0);
    size_t done = 0;
    while (done < count)
    {
        // One pread may return less than asked for, so the loop goes on behind the bytes it
        // already has. After 40 of 64 it asks for 24 more at offset + 40.
        const ssize_t n = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The vector's size is the only sign of a short read, and callers compare it with what they
    // asked for.
    bytes.resize(done);
    return true;
}

std::string FileTypeProblem(mode_t mode)
{
    if (S_ISREG(mode))
        return "";
    if (S_ISDIR(mode))
        return "a directory, not a library";
    if (S_ISFIFO(mode))
        return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

std::string ReadError()
{
    return std::string("cannot read the file: ") + std::strerror(errno);
}

} // namespace

// Describes the running program from its own header in memory, so no file is opened. The byte
// order must be set before the machine is read, because that field has two bytes and needs it.
ElfTarget ThisProcessElfTarget()
{
    ElfTarget target;
    target.elfClass = __ehdr_start[kClassOffset];
    target.byteOrder = __ehdr_start[kByteOrderOffset];
    target.machine = static_cast<uint16_t>(ReadField(__ehdr_start, kMachineOffset, 2, target.byteOrder));
    return target;
}

size_t ElfHeaderSize(uint8_t elfClass)
{
    const ClassLayout* layout = LayoutOf(elfClass);
    return layout ? layout->headerSize : 0;
}

std::string DecodeElfHeader(std::span<const uint8_t> bytes, const ElfTarget& target, ElfHeader& header)
{
    if (std::string problem = CheckIdent(bytes); !problem.empty())
        return problem;
    // CheckIdent has accepted the class, so there is a layout to point to.
    const ClassLayout& layout = *LayoutOf(bytes[kClassOffset]);
    if (bytes.size() < layout.headerSize)
        return CutShort(layout.headerSize, "its ELF header", bytes.size());

    // Filled before the target is compared, so the caller has the decoded header even when the
    // file is for another target. After an earlier problem the header is left as it was.
    ElfTarget& file = header.target;
    file.elfClass = bytes[kClassOffset];
    file.byteOrder = bytes[kByteOrderOffset];
    const uint8_t* data = bytes.data();
    header.type = static_cast<uint16_t>(ReadField(data, kTypeOffset, 2, file.byteOrder));
    file.machine = static_cast<uint16_t>(ReadField(data, kMachineOffset, 2, file.byteOrder));
    header.programHeadersOffset = ReadWord(data, layout.programHeadersOffsetAt, file);
    header.programHeaderSize =
        static_cast<uint16_t>(ReadField(data, layout.programHeaderSizeAt, 2, file.byteOrder));
    header.programHeaderCount =
        static_cast<uint16_t>(ReadField(data, layout.programHeaderCountAt, 2, file.byteOrder));
    return CheckTarget(header, target);
}

// Needs a header whose class is known. For a 64-bit file with 9 entries at offset 64, the table
// has 9 * 56 = 504 bytes and ends at 568, so a file of 567 bytes is refused and one of 568 passes.
std::string CheckProgramHeaderTable(const ElfHeader& header, uint64_t fileSize)
{
    const ClassLayout& layout = *LayoutOf(header.target.elfClass);
    // The segment loop steps by the layout's entry size, so a file with any other size would be
    // read at the wrong places.
    if (header.programHeaderSize != layout.entrySize)
        return "not a valid ELF file: program headers of " + std::to_string(header.programHeaderSize) +
               " bytes instead of " + std::to_string(layout.entrySize);
    if (header.programHeaderCount == 0)
        return "not a valid ELF file: it has no program headers";
    // Both factors have 16 bits, so the 64-bit product cannot overflow.
    const uint64_t tableSize = uint64_t{header.programHeaderCount} * header.programHeaderSize;
    return OutsideFile(header.programHeadersOffset, tableSize, "its table of program headers", fileSize);
}

// Checks that the bytes each loadable segment takes from the file lie inside it. Only the table is
// looked at, not the segments' contents.
std::string CheckLoadableSegments(const ElfHeader& header, std::span<const uint8_t> table, uint64_t fileSize)
{
    const ElfTarget& file = header.target;
    const ClassLayout& layout = *LayoutOf(file.elfClass);
    bool anyLoadable = false;
    // Stops before an incomplete last entry, so no field is read past the end of the table.
    for (size_t at = 0; at + layout.entrySize <= table.size(); at += layout.entrySize)
    {
        const uint8_t* entry = table.data() + at;
        // Entries of other types are skipped without a range check.
        if (ReadField(entry, 0, 4, file.byteOrder) != kSegmentLoad)
            continue;
        anyLoadable = true;
        const uint64_t offset = ReadWord(entry, layout.segmentOffsetAt, file);
        const uint64_t size = ReadWord(entry, layout.segmentFileSizeAt, file);
        if (std::string problem = OutsideFile(offset, size, "a loadable segment", fileSize); !problem.empty())
            return problem;
    }
    if (!anyLoadable)
        return "not a valid ELF file: it has no loadable segment";
    return "";
}

std::string LibraryFileProblem(const std::string& path, const ElfTarget& target)
{
    // What is no regular file is named before it is opened: a socket cannot be opened at all,
    // and opening a device may act on it.
    struct stat status = {};
    // A failed stat is not reported here, as open then fails for the same path and gives the
    // reason.
    if (::stat(path.c_str(), &status) == 0)
        if (std::string problem = FileTypeProblem(status.st_mode); !problem.empty())
            return problem;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return std::string("cannot open shared object file: ") + std::strerror(errno);
    // The path may name another file by now, so type and size are taken again from the open
    // descriptor, which is the file that is read below.
    if (::fstat(fd.Get(), &status) != 0)
        return ReadError();
    if (std::string problem = FileTypeProblem(status.st_mode); !problem.empty())
        return problem;
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);

    std::vector<uint8_t> bytes;
    // A file shorter than 64 bytes is no read error. It gives fewer bytes, and DecodeElfHeader
    // decides whether they are enough for the class: 52 will do for a 32-bit file.
    if (!ReadAt(fd.Get(), 0, kMaxHeaderSize, bytes))
        return ReadError();
    ElfHeader header;
    if (std::string problem = DecodeElfHeader(bytes, target, header); !problem.empty())
        return problem;
    if (std::string problem = CheckProgramHeaderTable(header, fileSize); !problem.empty())
        return problem;
    // The table is known to fit into the file by now, so a false count in a small file cannot
    // cause a large allocation. The largest table has 65535 * 56 bytes, about 3.7 million.
    const size_t tableSize = size_t{header.programHeaderCount} * header.programHeaderSize;
    // The buffer can be used again because the header's values have been copied out of it.
    if (!ReadAt(fd.Get(), header.programHeadersOffset, tableSize, bytes))
        return ReadError();
    // A file that shrank since fstat is cut short where the table now ends.
    if (bytes.size() != tableSize)
        return CutShort(header.programHeadersOffset + tableSize, "its table of program headers",
                        header.programHeadersOffset + bytes.size());
    return CheckLoadableSegments(header, bytes, fileSize);
}

} // namespace zpPlatform
