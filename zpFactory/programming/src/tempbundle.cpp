/*
 * Unpacks a ZIP archive held in memory into a fresh folder, in two passes. SaveAssets makes the
 * folder, then goes through the entries checking name, kind and declared size, and writes only
 * once that pass is over, holding each entry's data to its declared size. The archive, entry and
 * file handles sit in unique_ptrs, so the early returns need not close them. A failed extraction
 * leaves the folder behind: removing it is up to the holder of the path, which TempBundle does in
 * its destructor.
 */
#include "zpFactory/tempbundle.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace zpFactory
{

namespace
{

// zip_discard closes the archive without trying to write anything back.
struct ZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser
{
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Entry
{
    std::string name;     // as the archive gives it
    std::string relative; // resolved, below the folder ("" for the folder itself)
    bool directory = false;
    uint64_t size = 0; // as the archive declares it
};

// A symbolic link keeps its target as its content; extracted, it would be an ordinary file
// holding that text.
bool IsSymbolicLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 shifted gives
    // 0xA1FF, octal 120777, a symbolic link.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

bool MakeFolder(wxString& directory)
{
    directory = wxFileName::CreateTempFileName("zpassets");
    if (directory.empty())
        return false;
    // CreateTempFileName claims its unique name by making an empty file, which has to go before a
    // folder can take that name.
    if (!wxRemoveFile(directory))
        return false;
    return wxFileName::Mkdir(directory, 0700);
}

} // namespace

std::optional<std::string> ResolveInsideFolder(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // Including the end position lets a name with a trailing "/" yield one last empty part, which
    // is dropped like the one between two slashes.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
        {
            // Checked at each step, not on the final result: "a/../b" gives "b", but "a/../../b"
            // is refused at its second "..", when no part is left.
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& part : parts)
        resolved += (resolved.empty() ? "" : "/") + part;
    // Empty when the parts cancel out, as for "." or "a/..", which both mean the folder itself.
    return resolved;
}

void TempBundle::Remove()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    // Errors are dropped because this also runs in the destructor, where an exception would end
    // the program.
    std::filesystem::remove_all(std::filesystem::path(m_path.utf8_string()), ignored);
    // An empty path makes a second call, such as the destructor's after an explicit Remove, do
    // nothing.
    m_path.clear();
}

bool SaveAssets(wxString& directory, const std::vector<unsigned char>& bundle, const BundleLimits& limits)
{
    if (!MakeFolder(directory))
        return false;
    const std::string folder = directory.utf8_string();

    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from the caller's bytes without copying
    // them, so the bundle must stay unchanged while the archive is open.
    zip_source_t* source = zip_source_buffer_create(bundle.data(), bundle.size(), 0, &error);
    zip_error_fini(&error);
    if (!source)
        return false;
    zip_error_init(&error);
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive)
    {
        // An archive that opened owns its source; after a failed open it is still ours to free.
        zip_source_free(source);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0)
        return false;
    if (static_cast<uint64_t>(count) > limits.maxEntries)
    {
        wxLogError("The assets bundle has more than %zu entries.", limits.maxEntries);
        return false;
    }

    // Every name, kind and size is checked before anything is written.
    std::vector<Entry> entries;
    std::set<std::string> names;
    uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            break;
        Entry entry;
        entry.name = stat.name;
        // Read from the raw name because resolving drops the trailing slash: "img/" becomes "img"
        // with this flag set.
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        entry.size = stat.size;
        const std::optional<std::string> resolved = ResolveInsideFolder(entry.name);
        if (!resolved)
        {
            wxLogError("Invalid file name in the assets bundle: \"%s\"", wxString::FromUTF8(entry.name));
            return false;
        }
        // Duplicates are judged by this resolved form, so "a/b" and "a/./b" count as the same
        // name.
        entry.relative = *resolved;
        if (IsSymbolicLink(archive.get(), static_cast<zip_uint64_t>(i)))
        {
            wxLogError("The assets bundle holds a symbolic link: \"%s\"", wxString::FromUTF8(entry.name));
            return false;
        }
        // A second entry of a name would silently take the place of the first.
        if (!names.insert(entry.relative).second)
        {
            wxLogError("The assets bundle holds the name \"%s\" more than once.",
                       wxString::FromUTF8(entry.name));
            return false;
        }
        declared += entry.size;
        if (declared > limits.maxTotalBytes)
        {
            wxLogError("The assets bundle is too large: its contents exceed %llu bytes.",
                       static_cast<unsigned long long>(limits.maxTotalBytes));
            return false;
        }
        // Entries are appended in archive order without gaps, so a position in this list is also
        // the archive index that zip_fopen_index needs below.
        entries.push_back(std::move(entry));
    }

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& entry = entries[i];
        const std::string target = entry.relative.empty() ? folder : folder + "/" + entry.relative;
        if (entry.directory)
        {
            ::mkdir(target.c_str(), 0777);
            continue;
        }
        // Parent folders come only from directory entries earlier in the archive; a file whose
        // folder is not there yet fails to open and ends the extraction.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wb"));
        if (!file)
        {
            wxLogError("Failed to save assets bundle contents to the file \"%s\".",
                       wxString::FromUTF8(target));
            return false;
        }
        std::unique_ptr<zip_file_t, EntryCloser> content(zip_fopen_index(archive.get(), i, 0));
        bool complete = content != nullptr;
        char buffer[65536];
        // The declared sizes were checked against the limits: data that run past theirs are
        // not written, and data that end before them are no whole entry.
        uint64_t left = entry.size;
        while (complete)
        {
            // Asks for one byte more than is left, so that surplus data show. With 10 bytes
            // declared and read, the next call asks for 1: getting 0 means a whole entry, getting
            // 1 an overrun.
            const uint64_t room = std::min<uint64_t>(sizeof buffer, left + 1);
            const zip_int64_t got = zip_fread(content.get(), buffer, room);
            if (got == 0)
            {
                complete = left == 0;
                break;
            }
            // The overrun test stands before fwrite, so a chunk that goes too far is not written
            // at all.
            if (got < 0 || static_cast<uint64_t>(got) > left ||
                std::fwrite(buffer, 1, static_cast<size_t>(got), file.get()) != static_cast<size_t>(got))
                complete = false;
            else
                left -= static_cast<uint64_t>(got);
        }
        // Closed by hand because buffered data may fail to reach the disk only now, and the
        // deleter would ignore that result.
        if (std::fclose(file.release()) != 0)
            complete = false;
        if (!complete)
        {
            wxLogError("Failed to read the file \"%s\" from the assets bundle.",
                       wxString::FromUTF8(entry.name));
            return false;
        }
    }
    return true;
}

} // namespace zpFactory
