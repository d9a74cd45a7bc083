#pragma once
// Shared libraries loaded at run time. A library is always loaded from an explicit path, never
// looked up on the library search path, so what runs is what sits where the caller expects it.

#include <string>
#include <string_view>

namespace zpPlatform
{

// One loaded library. Unloaded when the object goes away, unless the caller kept it for the
// rest of the process with KeepForProcess.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the file at `path` (a path without a directory is taken in the current directory).
    // A file that is not a regular file, or whose ELF header or loadable segments do not lie
    // inside it, or that is built for another class or machine, is refused before the loader
    // sees it (LibraryFileProblem); so is a file the loader does not come back from in a child
    // process that loads it first (TrialLoadProblem). On failure returns false, sets the last error to
    // ERROR_MOD_NOT_FOUND and keeps "path: reason" (the system's text, or what is wrong with the
    // file) for ErrorText. A library already held is unloaded first.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_handle != nullptr; }

    // The address of an exported symbol, or nullptr (last error ERROR_PROC_NOT_FOUND, ErrorText set).
    void* FindSymbol(const char* name);

    void Unload();
    // Leaves the library loaded until the process ends; the object no longer holds it.
    void KeepForProcess();

    // The description of the last failed Load or FindSymbol.
    const std::string& ErrorText() const { return m_errorText; }

private:
    void* m_handle = nullptr;
    std::string m_errorText;
};

// The platform's file name of a shared library: "zpimpl_troip" -> "zpimpl_troip.so".
std::string SharedLibraryFileName(std::string_view baseName);

// The directory of the running program, without a trailing separator; "" when it cannot be found.
std::string ExecutableDirectory();

} // namespace zpPlatform
