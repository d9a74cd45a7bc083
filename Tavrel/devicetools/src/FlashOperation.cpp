/*
 * Turns an operation request into the matching operation object, runs it to the end and hands back
 * its success flag and message. Run does the choosing, and RunFlashOperation unpacks the
 * FlashResult for the caller. Independently of that, a directory shared under a mutex tells
 * GetFlashLoaderPath where to start building the loader's path.
 */
#include "FlashOperation.h"

#include "AppPaths.h"
#include "FlashAllEraser.h"
#include "FlashEraser.h"
#include "FlashProgrammer.h"
#include "I2CProgrammer.h"

#include <wx/filename.h>

#include <mutex>

namespace
{

std::mutex dataDirectoryMutex;
wxString dataDirectory; // empty: the program's own folder

FlashResult Run(const FlashOperationData& operation, const FlashParameters& parameters)
{
    // The case numbers are positions in FlashOperationData, so the alternatives must keep their
    // order; a mismatch makes std::get throw.
    switch (operation.index())
    {
    case 0:
    {
        const auto& data = std::get<FlashProgramData>(operation);
        return FlashProgrammer(parameters, data).ProgramFile(data.path);
    }
    case 1:
        return FlashEraser(parameters, std::get<FlashEraseRangeData>(operation)).Erase();
    case 2:
        return FlashAllEraser(parameters, std::get<FlashEraseAllData>(operation)).Erase();
    default:
    {
        const auto& data = std::get<FMCEEPROMProgramData>(operation);
        return I2CProgrammer(parameters, data).ProgramFile(data.path);
    }
    }
}

} // namespace

wxString GetFlashLoaderPath(const wxString& boardModel)
{
    wxString base;
    {
        std::lock_guard<std::mutex> lock(dataDirectoryMutex);
        base = dataDirectory;
    }
    if (base.empty())
        base = GetProgramDirectory();
    wxFileName path(base, "flashloader.bit");
    path.AppendDir("bitfiles");
    path.AppendDir(boardModel);
    return path.GetFullPath();
}

void SetFlashLoaderDataDirectory(const wxString& directory)
{
    std::lock_guard<std::mutex> lock(dataDirectoryMutex);
    dataDirectory = directory;
}

bool RunFlashOperation(const FlashOperationData& operation, zpCTavrel* device,
                       const FlashProgressCallback& progress, wxString* message)
{
    const FlashResult result = Run(operation, FlashParameters(device, progress));
    // Overwrites the caller's text on success and failure alike, even with an empty message.
    if (message)
        *message = result.message;
    return result.done;
}
