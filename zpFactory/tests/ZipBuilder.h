#pragma once
// ZIP archives made in memory for the tests: firmware bundles, hostile ones and damaged ones.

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

} // namespace zpFactory::Testing
