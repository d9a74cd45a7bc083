#pragma once
// ZIP archives made in memory for the tests: firmware bundles, hostile ones and damaged ones.

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zpFactory::Testing
{

struct ZipEntry
{
    std::string name;    // a name ending in "/" is a directory entry
    std::string content; // of a file entry
    bool stored = false; // without compression, so the content can be found in the archive
    bool symlink = false; // a symbolic link whose target is the content
};

inline std::vector<unsigned char> MakeZip(const std::vector<ZipEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot make a zip archive");
    zip_source_keep(buffer);
    for (const ZipEntry& entry : entries)
    {
        zip_int64_t index;
        if (!entry.name.empty() && entry.name.back() == '/')
            index =
                zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        else
        {
            zip_source_t* content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(content);
            else if (entry.stored)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
            if (index >= 0 && entry.symlink)
                zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(archive));
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the zip archive");
    std::vector<unsigned char> bytes;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Puts `to` in the place of every occurrence of `from` (of the same length) in an archive's bytes:
// names that libzip would not write, such as one name twice.
inline void ReplaceInArchive(std::vector<unsigned char>& bytes, const std::string& from,
                             const std::string& to)
{
    if (from.size() != to.size())
        throw std::logic_error("the texts must have the same length");
    std::string text(bytes.begin(), bytes.end());
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, to.size(), to);
    bytes.assign(text.begin(), text.end());
}

// Makes the headers of the entry `name` declare `size` bytes of content, whatever its data hold.
inline void DeclareSize(std::vector<unsigned char>& bytes, const std::string& name, uint32_t size)
{
    auto get16 = [&](size_t at) { return static_cast<size_t>(bytes[at] | bytes[at + 1] << 8); };
    auto put32 = [&](size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    // Local header: signature PK 3 4, size at 22, name length at 26, name at 30. Central
    // directory: PK 1 2, size at 24, name length at 28, name at 46.
    int patched = 0;
    for (size_t at = 0; at + 46 <= bytes.size(); ++at)
    {
        if (bytes[at] != 'P' || bytes[at + 1] != 'K')
            continue;
        const bool local = bytes[at + 2] == 3 && bytes[at + 3] == 4;
        const bool central = bytes[at + 2] == 1 && bytes[at + 3] == 2;
        if (!local && !central)
            continue;
        const size_t length = get16(at + (local ? 26 : 28));
        const size_t nameAt = at + (local ? 30 : 46);
        if (nameAt + length <= bytes.size() &&
            std::string(bytes.begin() + nameAt, bytes.begin() + nameAt + length) == name)
        {
            put32(at + (local ? 22 : 24), size);
            ++patched;
        }
    }
    if (patched != 2)
        throw std::logic_error("no headers of " + name);
}

} // namespace zpFactory::Testing
