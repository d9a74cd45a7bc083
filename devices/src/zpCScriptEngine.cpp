#include "zpCScriptEngine.h"

#include "platform/readfile.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace
{

// Far more code than a panel's scripts hold; a larger file is no script.
constexpr size_t kScriptFileLimit = 16 * 1024 * 1024;

// Script folders end in a separator. On this system the separator appended is "/"; folders that
// already end in "\" are kept as given.
constexpr char kSeparator = '/';

bool IsAbsoluteName(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    return name.size() >= 4 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
           (name[2] == '/' || name[2] == '\\');
}

// Any kind of entry counts, folders too: a name that resolves to a folder is found and then fails
// to be read, rather than being reported as missing.
bool FileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

zpCScriptEngine::zpCScriptEngine(zpCTavrel* context) : m_context(context)
{
    AddScriptPath(".");
}

void zpCScriptEngine::AddScriptPath(const std::string& directory)
{
    if (directory.empty())
        return;
    std::string folder = directory;
    if (folder.back() != '/' && folder.back() != '\\')
        folder += kSeparator;
    m_scriptPaths.insert(m_scriptPaths.begin(), folder);
}

std::string zpCScriptEngine::FindScriptFile(const std::string& name) const
{
    if (IsAbsoluteName(name))
        return FileExists(name) ? name : std::string();
    for (const std::string& folder : m_scriptPaths)
    {
        std::string path = folder + name;
        if (FileExists(path))
            return path;
    }
    return {};
}

void zpCScriptEngine::LoadScriptFile(const std::string& name)
{
    std::string path = FindScriptFile(name);
    if (path.empty())
        throw std::runtime_error("Script file \"" + name + "\" not found");
    // A file that exists but cannot be read (a folder, a FIFO, one without read access, one
    // larger than any script) fails naming the file and why.
    std::string code;
    try
    {
        code = zpPlatform::ReadRegularFile(path, kScriptFileLimit);
    }
    catch (const zpPlatform::FileReadError& e)
    {
        throw std::runtime_error("Script file \"" + name + "\" cannot be read (" + e.what() + ")");
    }
    LoadScript(name, code);
}
