// The look at a shared library's file before the loader gets it: files cut short, files of another
// build, and files that are no library at all are refused with what is wrong with them, and a
// whole library, or one that lacks only what the loader never maps, is passed on.

#include "platform/dynlib.h"
#include "platform/elfcheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <link.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace zpPlatform;
namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr bool kIs64 = sizeof(void*) == 8;
constexpr bool kIsLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixture library, built for this process.
const Bytes& Library()
{
    static const Bytes bytes =
        ReadAll(ExecutableDirectory() + "/" + SharedLibraryFileName("platform_dynlib_fixture"));
    return bytes;
}

// The library's own layout, read the way this process's loader reads it.
ElfW(Ehdr) HeaderOf(const Bytes& bytes)
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

ElfW(Phdr) SegmentOf(const Bytes& bytes, size_t index)
{
    const ElfW(Ehdr) header = HeaderOf(bytes);
    ElfW(Phdr) segment{};
    std::memcpy(&segment, bytes.data() + header.e_phoff + index * header.e_phentsize, sizeof segment);
    return segment;
}

size_t FirstLoadable(const Bytes& bytes)
{
    for (size_t i = 0; i < HeaderOf(bytes).e_phnum; ++i)
        if (SegmentOf(bytes, i).p_type == PT_LOAD)
            return i;
    ADD_FAILURE() << "the fixture has no loadable segment";
    return 0;
}

// Where the file's last loadable byte ends: what follows (section headers, symbols) is never mapped.
size_t LoadableEnd(const Bytes& bytes)
{
    size_t end = 0;
    for (size_t i = 0; i < HeaderOf(bytes).e_phnum; ++i)
    {
        const ElfW(Phdr) segment = SegmentOf(bytes, i);
        if (segment.p_type == PT_LOAD)
            end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

Bytes Cut(size_t size)
{
    return Bytes(Library().begin(), Library().begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes Changed(const std::function<void(Bytes&)>& change)
{
    Bytes bytes = Library();
    change(bytes);
    return bytes;
}

void Put16(Bytes& bytes, size_t at, uint16_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A machine other than this process's.
uint16_t OtherMachine()
{
    return ThisProcessElfTarget().machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
}
const char* MachineText(uint16_t machine)
{
    return machine == EM_AARCH64 ? "AArch64" : machine == EM_X86_64 ? "x86-64" : "";
}

// A shared object of a 32-bit big-endian machine, written field by field: the header, then one
// program header per segment (file offset and size given), then `tail` more bytes.
Bytes BigEndian32(const std::vector<std::pair<uint32_t, uint32_t>>& segments, size_t tail)
{
    Bytes bytes(52 + 32 * segments.size() + tail, 0);
    const auto put = [&bytes](size_t at, uint64_t value, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    };
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    put(16, ET_DYN, 2);
    put(18, EM_PPC, 2);
    put(20, 1, 4);
    put(28, 52, 4); // program headers right after the header
    put(40, 52, 2);
    put(42, 32, 2);
    put(44, segments.size(), 2);
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const size_t at = 52 + 32 * i;
        put(at, PT_LOAD, 4);
        put(at + 4, segments[i].first, 4);
        put(at + 16, segments[i].second, 4);
    }
    return bytes;
}

class LibraryFileCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("elfcheck-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_GT(Library().size(), sizeof(ElfW(Ehdr)));
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const Bytes& bytes)
    {
        const std::string path = (folder / "library.so").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path folder;
};

TEST_F(LibraryFileCheckTest, AFileCutShortOrOfAnotherBuildIsRefusedWithWhatIsWrong)
{
    const ElfW(Ehdr) header = HeaderOf(Library());
    const size_t table = header.e_phoff;
    const size_t tableEnd = table + header.e_phnum * header.e_phentsize;
    const size_t loaded = LoadableEnd(Library());
    const size_t first = FirstLoadable(Library());
    const size_t firstAt = table + first * header.e_phentsize;
    const std::string end = ", past the end of the file at byte ";
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"cut inside the identification", Cut(10),
         "the file is cut short: its ELF header ends at byte 16" + end + "10"},
        {"cut inside the header", Cut(40),
         "the file is cut short: its ELF header ends at byte " + std::to_string(sizeof header) + end + "40"},
        {"cut inside the program headers", Cut(table + header.e_phentsize + 3),
         "the file is cut short: its table of program headers ends at byte " + std::to_string(tableEnd) +
             end + std::to_string(table + header.e_phentsize + 3)},
        {"cut just after the program headers", Cut(tableEnd + 1),
         "the file is cut short: a loadable segment ends at byte "},
        {"cut half way into its loadable part", Cut(loaded / 2),
         "the file is cut short: a loadable segment ends at byte "},
        {"one byte of the last segment missing", Cut(loaded - 1),
         "the file is cut short: a loadable segment ends at byte " + std::to_string(loaded) + end +
             std::to_string(loaded - 1)},
        {"not ELF", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, "not an ELF file"},
        {"another class",
         Changed([](Bytes& b) { b[EI_CLASS] = b[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64; }),
         kIs64 ? "a 32-bit library, and this program is 64-bit"
               : "a 64-bit library, and this program is 32-bit"},
        {"another byte order",
         Changed([](Bytes& b) { b[EI_DATA] = b[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; }),
         kIsLittle ? "a big-endian library, and this program is little-endian"
                   : "a little-endian library, and this program is big-endian"},
        {"unknown class", Changed([](Bytes& b) { b[EI_CLASS] = 7; }),
         "not a valid ELF file: unknown class 7"},
        {"another machine",
         Changed([](Bytes& b) { Put16(b, offsetof(ElfW(Ehdr), e_machine), OtherMachine()); }),
         std::string("a library for another architecture (") + MachineText(OtherMachine()) +
             "), and this program runs on " + MachineText(ThisProcessElfTarget().machine)},
        {"a relocatable object", Changed([](Bytes& b) { Put16(b, offsetof(ElfW(Ehdr), e_type), ET_REL); }),
         "not a shared library (ELF file type 1)"},
        {"program headers of another size",
         Changed([](Bytes& b) { Put16(b, offsetof(ElfW(Ehdr), e_phentsize), 40); }),
         "not a valid ELF file: program headers of 40 bytes instead of " +
             std::to_string(sizeof(ElfW(Phdr)))},
        {"a segment whose end overflows",
         Changed(
             [firstAt](Bytes& b)
             {
                 const ElfW(Off) huge = ~ElfW(Off){0} - 2;
                 std::memcpy(b.data() + firstAt + offsetof(ElfW(Phdr), p_offset), &huge, sizeof huge);
             }),
         "not a valid ELF file: a loadable segment ends past any file's end"},
        {"no loadable segment",
         Changed(
             [header](Bytes& b)
             {
                 for (size_t i = 0; i < header.e_phnum; ++i)
                     Put32(b, header.e_phoff + i * header.e_phentsize + offsetof(ElfW(Phdr), p_type),
                           PT_NULL);
             }),
         "not a valid ELF file: it has no loadable segment"},
    };
    ASSERT_GT(table + header.e_phentsize + 3, sizeof header);
    ASSERT_LT(tableEnd, loaded / 2) << "a cut half way would not reach the segments";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(LibraryFileProblem(Write(c.bytes)), testing::StartsWith(c.problem));
    }
}

TEST_F(LibraryFileCheckTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const std::string fifo = (folder / "fifo.so").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = (folder / "folder.so").string();
    fs::create_directory(directory);
    EXPECT_EQ(LibraryFileProblem(fifo), "a FIFO, not a regular file");
    EXPECT_EQ(LibraryFileProblem(directory), "a directory, not a library");
    EXPECT_EQ(LibraryFileProblem("/dev/zero"), "a device, not a regular file");
    // A socket cannot be opened at all: its type is what is wrong, not the open's failure.
    const std::string socketPath = (folder / "socket.so").string();
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(LibraryFileProblem(socketPath), "a socket, not a regular file");
    close(listening);
    EXPECT_EQ(LibraryFileProblem((folder / "absent.so").string()),
              "cannot open shared object file: No such file or directory");
}

TEST_F(LibraryFileCheckTest, AWholeLibraryAndOneWithoutWhatIsNeverMappedPass)
{
    EXPECT_EQ(LibraryFileProblem(Write(Library())), "");
    // The section headers and the symbols follow the loadable part; the loader does not map them.
    ASSERT_LT(LoadableEnd(Library()), Library().size());
    EXPECT_EQ(LibraryFileProblem(Write(Cut(LoadableEnd(Library())))), "");
}

TEST_F(LibraryFileCheckTest, FieldsAreReadInTheFilesOwnClassAndByteOrder)
{
    const ElfTarget powerPC{ELFCLASS32, ELFDATA2MSB, EM_PPC};
    // Two segments; the second ends at the file's last byte, then one byte past it.
    EXPECT_EQ(LibraryFileProblem(Write(BigEndian32({{0, 116}, {116, 0x0100}}, 0x0100)), powerPC), "");
    EXPECT_EQ(
        LibraryFileProblem(Write(BigEndian32({{0, 116}, {116, 0x0101}}, 0x0100)), powerPC),
        "the file is cut short: a loadable segment ends at byte 373, past the end of the file at byte 372");
    EXPECT_EQ(LibraryFileProblem(Write(BigEndian32({}, 8)), powerPC),
              "not a valid ELF file: it has no program headers");
    if (kIs64)
    {
        EXPECT_EQ(LibraryFileProblem(Write(BigEndian32({{0, 116}}, 0)), ThisProcessElfTarget()),
                  "a 32-bit library, and this program is 64-bit");
    }
}

// What an interrupted copy into a file made at its full size leaves: the library's first bytes,
// then zeros to its end. Every segment lies inside the file, so only loading it shows what is
// wrong: the loader relocates from a dynamic section of zeros. The load is refused, and this
// process goes on, wherever the data stops.
TEST_F(LibraryFileCheckTest, AFileOfItsFullSizeWhoseDataStopsEarlyIsRefusedAndTheProcessGoesOn)
{
    const ElfW(Ehdr) header = HeaderOf(Library());
    const size_t tableEnd = header.e_phoff + header.e_phnum * header.e_phentsize;
    const struct
    {
        const char* what;
        size_t kept;
    } cases[] = {
        {"only the headers", tableEnd},
        {"a quarter", LoadableEnd(Library()) / 4},
        {"half", LoadableEnd(Library()) / 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes bytes = Cut(c.kept);
        bytes.resize(Library().size(), 0);
        const std::string path = Write(bytes);
        ASSERT_EQ(LibraryFileProblem(path), "") << "the look at the file finds nothing wrong";
        DynamicLibrary library;
        EXPECT_FALSE(library.Load(path));
        EXPECT_THAT(
            library.ErrorText(),
            testing::StartsWith(path + ": the file is damaged: a test load of it ended with signal "));
    }
}

TEST_F(LibraryFileCheckTest, TheLoaderIsNotGivenADamagedFile)
{
    // The loader maps a segment past the file's end and the process ends at its first touch.
    const std::string cut = Write(Cut(LoadableEnd(Library()) / 2));
    DynamicLibrary library;
    EXPECT_FALSE(library.Load(cut));
    EXPECT_THAT(library.ErrorText(),
                testing::StartsWith(cut + ": the file is cut short: a loadable segment"));

    const std::string fifo = (folder / "fifo.so").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(library.Load(fifo));
    EXPECT_EQ(library.ErrorText(), fifo + ": a FIFO, not a regular file");
}

} // namespace
