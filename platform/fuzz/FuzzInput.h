#pragma once
// For fuzz targets whose parser reads a file: the input written to a file of this process.
//
// Scratch files go to memory (/dev/shm) unless TMPDIR names a folder: on a disk, creating,
// truncating and removing a file costs more than most parsers take for an input, and the target
// then waits for the disk instead of running. Targets call UseScratchInMemory() first, from
// LLVMFuzzerInitialize, so that the toolkit's temporary files go there as well.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zpFuzz
{

inline void UseScratchInMemory()
{
    const char* dir = std::getenv("TMPDIR");
    if ((dir && *dir) || access("/dev/shm", W_OK | X_OK) != 0)
        return;
    setenv("TMPDIR", "/dev/shm", 1);
}

// For targets whose sanitizer options turn leak detection off: libFuzzer runs every input that
// allocated more than it freed a second time to look for leaks, which then finds none and costs a
// run. Called from LLVMFuzzerInitialize, which may change the arguments before libFuzzer reads
// them; a -detect_leaks given on the command line still wins, as it comes later.
inline void SkipLeakRuns(int* argc, char*** argv)
{
    static std::vector<char*> arguments;
    static char flag[] = "-detect_leaks=0";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), flag);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
}

// <TMPDIR>/tavrel-fuzz-<pid><suffix>.
inline std::string ScratchPath(const char* suffix)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tavrel-fuzz-" + std::to_string(getpid()) + suffix;
}

// A file or folder of this process, removed when the run ends.
struct ScratchEntry
{
    std::string path;
    ~ScratchEntry()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The file the input goes to, the same for the whole run.
inline const std::string& InputPath(const char* suffix)
{
    static const ScratchEntry file{ScratchPath(suffix)};
    return file.path;
}

// A folder of this process for the files a target writes, made on first use.
inline const std::string& ScratchFolder(const char* suffix)
{
    static const ScratchEntry folder{ScratchPath(suffix)};
    static const bool made = std::filesystem::create_directories(folder.path);
    (void)made;
    return folder.path;
}

// Writes the bytes to the file (replacing it) and returns its path.
inline const std::string& WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// Writes the input to the file and returns its path.
inline const std::string& WriteInput(const uint8_t* data, size_t size, const char* suffix)
{
    return WriteFile(InputPath(suffix), data, size);
}

} // namespace zpFuzz
