#pragma once
// Whether a shared library's file can be handed to the system's loader. The loader maps the
// file's loadable segments and meets a segment that lies past the file's end only when it touches
// it, with a bus error that ends the process; a partial install or a full disk leaves such a file.
// It also opens a FIFO and waits there for a writer. So the file is looked at first, opened
// without waiting, and its ELF header and program headers are decoded field by field from the
// file's own bytes, in the file's own byte order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zpPlatform
{

// What the loader of a process takes: the ELF class (1 = 32-bit, 2 = 64-bit), the byte order
// (1 = little-endian, 2 = big-endian) and the machine number of the ELF header.
struct ElfTarget
{
    uint8_t elfClass = 0;
    uint8_t byteOrder = 0;
    uint16_t machine = 0;
};

// The target of this process, read from the ELF header of its own code.
ElfTarget ThisProcessElfTarget();

// The fields of an ELF header the check needs.
struct ElfHeader
{
    ElfTarget target;
    uint16_t type = 0;
    uint64_t programHeadersOffset = 0;
    uint16_t programHeaderSize = 0;
    uint16_t programHeaderCount = 0;
};

// The size of the header of an ELF file of the class; 0 for another class.
size_t ElfHeaderSize(uint8_t elfClass);

// Decodes the header at the start of `bytes` (the file's first bytes, as many as it has up to the
// header's size). Returns what is wrong with it, "" when it is a header of a shared library for
// `target`.
std::string DecodeElfHeader(std::span<const uint8_t> bytes, const ElfTarget& target, ElfHeader& header);

// What is wrong with the header's table of program headers: entries of another size, none at
// all, or a table that ends past a file of `fileSize` bytes; "" otherwise.
std::string CheckProgramHeaderTable(const ElfHeader& header, uint64_t fileSize);

// Checks the program header table `table` (all the header's entries) against a file of
// `fileSize` bytes: every loadable segment must lie inside it. Returns what is wrong, or "".
std::string CheckLoadableSegments(const ElfHeader& header, std::span<const uint8_t> table, uint64_t fileSize);

// What keeps the file at `path` from being loaded as a shared library by this process, as a text
// that follows the file's name ("cut short: ..."); "" when the loader may be given it. Never waits
// for a FIFO or a device.
std::string LibraryFileProblem(const std::string& path, const ElfTarget& target = ThisProcessElfTarget());

} // namespace zpPlatform
