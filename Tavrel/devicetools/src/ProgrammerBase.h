#pragma once

#include "FlashParameters.h"
#include "FlashResult.h"

#include <cstdint>
#include <cstdio>

// An operation that writes a data file: opens it and hands it to Program.
class ProgrammerBase : public FlashParameters
{
public:
    explicit ProgrammerBase(const FlashParameters& parameters) : FlashParameters(parameters) {}

    // The success message on success; a failure that names no reason is the file's IO error.
    FlashResult ProgramFile(const wxString& path);

protected:
    virtual FlashResult Program(std::FILE* file) = 0;

    // The file's length in bytes, its position kept; -1 when it cannot be told.
    static int64_t FileLength(std::FILE* file);
};
