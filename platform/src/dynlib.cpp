#include "platform/dynlib.h"

#include "platform/elfcheck.h"
#include "platform/lasterror.h"
#include "trialload.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace zpPlatform
{

namespace
{

std::string TakeSystemErrorText(const char* fallback)
{
    const char* text = dlerror();
    return text ? std::string(text) : std::string(fallback);
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    Unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_errorText(std::move(other.m_errorText))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_errorText = std::move(other.m_errorText);
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& path)
{
    Unload();
    // dlopen searches the library path for a name without a slash; a relative name must not.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // The loader would wait for ever on a FIFO and end the process on a file cut short, or on
    // one of its full size whose data stops early.
    std::string problem = LibraryFileProblem(file);
    if (problem.empty())
        problem = TrialLoadProblem(file);
    if (!problem.empty())
    {
        m_errorText = file + ": " + problem;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    dlerror();
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
    {
        m_errorText = TakeSystemErrorText("cannot load the library");
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    m_errorText.clear();
    return true;
}

void* DynamicLibrary::FindSymbol(const char* name)
{
    if (!m_handle)
    {
        m_errorText = "no library is loaded";
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    dlerror();
    void* address = dlsym(m_handle, name);
    // A symbol may legitimately sit at address 0; only dlerror tells a failure apart.
    const char* failure = dlerror();
    if (failure || !address)
    {
        m_errorText = failure ? std::string(failure) : std::string(name) + ": symbol has no address";
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return address;
}

void DynamicLibrary::Unload()
{
    if (m_handle)
        dlclose(std::exchange(m_handle, nullptr));
}

void DynamicLibrary::KeepForProcess()
{
    m_handle = nullptr;
}

std::string SharedLibraryFileName(std::string_view baseName)
{
    return std::string(baseName) + ".so";
}

std::string ExecutableDirectory()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return "";
    const std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace zpPlatform
