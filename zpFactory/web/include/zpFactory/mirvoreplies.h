#pragma once
// How the web-service client reads the service's replies: the steps it runs on the reply of each
// request, apart from the HTTP library's task chain that brings the reply in. Includes the HTTP
// library: keep it out of widely included headers.

#include <cpprest/http_msg.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "zpFactory/mirvoclient.h"

namespace zpFactory::Mirvo
{

// A text of a reply (an error, a reason, a name) cut to kMostShownCharacters and "…" when longer;
// the whole text then goes to the diagnostic log.
std::string ReadableText(const std::string& text);

// What reading a reply's body raises when the body passes its limit; its text is the message.
struct ReplyTooLarge : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A reply's body as JSON and the error message it carries: the readable text of an "error" key of an
// object, or the parse failure when the body is no JSON (the library's extraction, which wants a
// JSON content type), or the text of a body past its limit; then, when the status is not 200, ", "
// and "HTTP error <code> (<reason>)".
// `body` is the response's JSON extraction. An "error" that is no string throws the JSON
// library's error.
struct ReplyBody
{
    web::json::value json;
    std::string error;
};
ReplyBody ReadReply(const web::http::http_response& response, const pplx::task<web::json::value>& body);

// The authentication token of a sign-in reply; throws the JSON library's error when it is missing
// or no string.
std::string ReadAuthToken(const web::json::value& reply);

// The product input method and the device-reset choice of a sign-in reply, into `info`. A method
// the client does not know gives the message for it (and reads nothing further); a missing key or
// a value of the wrong type throws the JSON library's error.
std::string ReadSignInChoices(const web::json::value& reply, UserAccountInfo& info);

// The update list of a reply, whole or not at all: anything that is not an array of complete
// entries throws, with the message the client reports.
std::vector<FirmwareUpdateInfo> ReadFirmwareUpdates(const web::json::value& reply);

} // namespace zpFactory::Mirvo
