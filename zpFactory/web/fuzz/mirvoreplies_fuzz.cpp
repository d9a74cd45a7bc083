// The web-service client's reading of the service's replies: the input is a kind of request
// (byte 0), a status (byte 1) and a content type (byte 2) from the tables below, then the body.
// The body arrives as the HTTP library hands a response to the client, and goes through the
// client's own steps for that kind of request. Every body is read or refused with a message and an
// exception the client catches, never a crash; a refused status always names itself, and every
// version the update list gives reads back as itself.

#include "zpFactory/mirvoreplies.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

namespace
{

using web::http::http_response;
using web::json::value;

enum class Request
{
    SignIn,
    FirmwareUpdates,
    ReportOrSignOut, // the reply's content is not used
    DownloadRefused, // a download's reply that is not the bundle
};

const std::array<std::pair<web::http::status_code, const char*>, 8> kStatuses = {{
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {500, "Internal Server Error"},
    {503, ""},
}};

const std::array<const char*, 8> kContentTypes = {
    "application/json",
    "application/json; charset=utf-8",
    "application/json; charset=utf-16",
    "application/json; charset=utf-16le",
    "application/json; charset=iso-8859-1",
    "text/plain; charset=utf-8",
    "text/html",
    "application/octet-stream",
};

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// A response as the HTTP library completes one whose whole body has come in.
http_response Response(web::http::status_code status, const char* reason, const char* contentType,
                       std::string body)
{
    http_response response(status);
    response.set_reason_phrase(reason);
    const size_t length = body.size();
    response.set_body(std::move(body), contentType);
    response._get_impl()->_complete(length);
    return response;
}

void ReadFor(Request request, const value& reply)
{
    if (request == Request::SignIn)
    {
        (void)zpFactory::Mirvo::ReadAuthToken(reply);
        zpFactory::Mirvo::UserAccountInfo info;
        const std::string refused = zpFactory::Mirvo::ReadSignInChoices(reply, info);
        Check(!refused.empty() || info.deviceReset == 0 || info.deviceReset == 1);
    }
    else if (request == Request::FirmwareUpdates)
    {
        for (const zpFactory::Mirvo::FirmwareUpdateInfo& update :
             zpFactory::Mirvo::ReadFirmwareUpdates(reply))
        {
            Check(FirmwareVersion::Parse(update.providedVersion.ToString()) == update.providedVersion);
            for (const FirmwareVersion& required : update.requiredVersions)
                Check(FirmwareVersion::Parse(required.ToString()) == required);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const auto request = static_cast<Request>(data[0] % 4);
    auto [status, reason] = kStatuses[data[1] % kStatuses.size()];
    if (request == Request::DownloadRefused && status == 200)
        std::tie(status, reason) = kStatuses[3];
    const http_response response = Response(status, reason, kContentTypes[data[2] % kContentTypes.size()],
                                            std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    // What the client's completion handler catches (and reports as an unexpected error).
    try
    {
        const zpFactory::Mirvo::ReplyBody reply =
            zpFactory::Mirvo::ReadReply(response, response.extract_json());
        if (status != 200)
            Check(reply.error.find("HTTP error " + std::to_string(status) + " (" + reason + ")") !=
                  std::string::npos);
        if (reply.error.empty())
            ReadFor(request, reply.json);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
