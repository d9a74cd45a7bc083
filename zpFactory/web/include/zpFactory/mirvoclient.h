#pragma once
// The client of the Mirvo web service: sign-in, the firmware updates of a board model, the
// download of an update's asset bundle, the report of an update's result, sign-out.
//
// Every operation returns at once; the request runs on the HTTP library's thread pool and its
// outcome arrives as exactly one `done` or `failed` call queued to the GUI thread (the
// application object's event loop). Before the client is destroyed its owner calls
// StopOngoingTasks, which cancels the requests still running and waits for them; their
// `failed` calls still arrive afterwards. Downloads are not stopped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "zpFactory/firmwareversion.h"
#include "zpFactory/mirvosettings.h"
#include "zpFactory/resultposter.h"

namespace zpFactory
{

namespace Mirvo
{

// The texts a reply carries (an error, a reason, an update's name) reach windows, where one of any
// length would hold the window thread while it is laid out: they are cut to this many characters.
constexpr std::size_t kMostShownCharacters = 400;

enum class ProductInputMethod : int32_t
{
    Selection = 0,
    Entry = 1,
};

struct UserAccountInfo
{
    wxString userEmail;
    wxString authToken;
    ProductInputMethod productInputMethod = ProductInputMethod::Selection;
    int32_t deviceReset = 0; // 0 when the device is to be reset, 1 when not
};

struct FirmwareUpdateInfo
{
    int32_t updateId = 0;
    std::vector<FirmwareVersion> requiredVersions;
    FirmwareVersion providedVersion;
    wxString updateName;
};

} // namespace Mirvo

class MirvoClient
{
public:
    using Failed = std::function<void(const wxString& message)>;
    using Done = std::function<void()>;

    // Replies larger than these are refused instead of being held in memory.
    static constexpr std::size_t kMaxReplyBytes = 16u << 20;
    static constexpr std::uint64_t kMaxDownloadBytes = 512u << 20;

    // For tests only: a server of the test's own in place of the built-in service address,
    // a shorter time-out and smaller limits.
    struct TestEndpoint
    {
        std::string baseUrl; // ends in "/"
        std::chrono::milliseconds timeout{30000};
        std::size_t maxReplyBytes = kMaxReplyBytes;
        std::uint64_t maxDownloadBytes = kMaxDownloadBytes;
    };

    // Every result, progress step and failure reaches the caller through `poster`.
    MirvoClient(const Mirvo::Settings& settings, std::shared_ptr<ResultPoster> poster);
    MirvoClient(const Mirvo::Settings& settings, std::shared_ptr<ResultPoster> poster,
                const TestEndpoint& endpoint);
    ~MirvoClient();

    MirvoClient(const MirvoClient&) = delete;
    MirvoClient& operator=(const MirvoClient&) = delete;

    void SignIn(const wxString& email, const wxString& password,
                std::function<void(const Mirvo::UserAccountInfo&)> done, Failed failed);
    void GetFirmwareUpdates(const std::string& boardModel,
                            std::function<void(const std::vector<Mirvo::FirmwareUpdateInfo>&)> done,
                            Failed failed);
    // `progress` gets percentages (0 to 100, each at most once) while the length is known.
    // A failure to start the download calls `failed` at once, before this returns.
    void DownloadFirmware(int updateId, const std::string& serialNumber, std::function<void(int)> progress,
                          std::function<void(const std::vector<std::uint8_t>&)> done, Failed failed);
    // May also be called from a worker thread.
    void ReportUpdateResult(int updateId, const std::string& serialNumber, const std::string& firmware,
                            const FirmwareVersion& version, bool success, Done done, Failed failed);
    void SignOut(Done done, Failed failed);

    void StopOngoingTasks();

    // The service's address built into the program.
    static std::string GetBuiltInBaseUrl();

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace zpFactory
