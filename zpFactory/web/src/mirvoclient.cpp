#include "zpFactory/mirvoclient.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <cpprest/producerconsumerstream.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <wx/debug.h>

#include "platform/debugout.h"
#include "zpFactory/httpthreads.h"
#include "zpFactory/mirvohttpconfig.h"
#include "zpFactory/mirvoreplies.h"

using web::http::http_exception;
using web::http::http_request;
using web::http::http_response;
using web::http::methods;
using web::http::client::http_client;
using web::http::client::http_client_config;
using web::json::value;

namespace zpFactory
{

namespace
{

const char kFactoryVersion[] = "1.5.4.0";
constexpr int kProtocolVersion = 2;
constexpr uint16_t kDefaultProxyPort = 8080;
// Downloads are read in pieces of this size, each piece a step of the progress.
constexpr std::size_t kDownloadPiece = 16 * 1024;

// Results reach the caller only through its poster. The requests' handlers hold the poster
// themselves: a download's last step may run after the client is gone.
using Poster = std::shared_ptr<ResultPoster>;

void QueueFailed(const Poster& poster, const MirvoClient::Failed& failed, const std::string& message)
{
    poster->Post([failed, text = wxString::FromUTF8(message)] { failed(text); });
}

// Removes one line end (a line feed, with a carriage return before it) from the end.
std::string TrimLineEnd(std::string text)
{
    if (!text.empty() && text.back() == '\n')
    {
        text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
    return text;
}

std::string AppendHttpError(std::string message, const http_response& response)
{
    if (!message.empty())
        message += ", ";
    message += "HTTP error " + std::to_string(response.status_code()) + " (" +
               Mirvo::ReadableText(response.reason_phrase()) + ")";
    return message;
}

std::string ParseFailure(const std::exception& e)
{
    return "Failed to parse server reply: " + TrimLineEnd(e.what());
}

// The library says only that the handshake failed; its code is OpenSSL's reason.
bool IsCertificateFailure(const std::error_code& code)
{
    const auto value = static_cast<unsigned long>(static_cast<unsigned int>(code.value()));
    return ERR_GET_LIB(value) == ERR_LIB_SSL && ERR_GET_REASON(value) == SSL_R_CERTIFICATE_VERIFY_FAILED;
}

// The failure's text, trimmed, and what the library's text leaves unsaid: that the server took
// too long, or that its certificate could not be verified.
std::string FailureText(const std::exception& e)
{
    const std::string text = TrimLineEnd(e.what());
    const auto* failure = dynamic_cast<const http_exception*>(&e);
    if (!failure)
        return text;
    if (failure->error_code() == std::errc::timed_out)
        return text + ": time-out";
    if (IsCertificateFailure(failure->error_code()))
        return text + ": the server's certificate could not be verified";
    return text;
}

std::string UnexpectedError(const std::exception& e)
{
    return "Unexpected error (" + FailureText(e) + ")";
}

std::string TooLarge(uint64_t limit)
{
    return "Server reply is too large (more than " + std::to_string(limit) + " bytes)";
}

uint16_t ProxyPort(const Mirvo::ManualProxy& proxy)
{
    return proxy.port == 0 ? kDefaultProxyPort : proxy.port;
}

// The body of one reply as it comes in, up to a limit. A write past the limit fails, and the
// library then fails the request with it, before it takes (or makes room for) what the server
// announced: a chunk whose size reads as -1 asks for all of memory at once.
class BoundedBody final : public concurrency::streams::details::basic_producer_consumer_buffer<uint8_t>
{
public:
    explicit BoundedBody(uint64_t limit) : basic_producer_consumer_buffer(512), m_limit(limit) {}

    // For what is still to come; the body is read as a whole only within the smaller limit.
    void Lower(uint64_t limit) { m_limit = std::min<uint64_t>(m_limit, limit); }

    // The library closes the body, and waits for it inside its own handler, when a write fails.
    // The buffer's close does its work at once, but the task it returns completes only once a
    // continuation queued on the threads has run: one that a stopped pool (at the program's end)
    // never runs, nor a pool whose other threads are all taken, and the handler would wait for it
    // for good. Nothing is left to wait for once the close has returned: closing a buffer in
    // memory does not fail.
    using basic_producer_consumer_buffer::close;
    pplx::task<void> close(std::ios_base::openmode mode) override
    {
        basic_producer_consumer_buffer::close(mode);
        return pplx::task_from_result();
    }

protected:
    pplx::task<size_t> _putn(const uint8_t* ptr, size_t count) override
    {
        const uint64_t limit = m_limit;
        if (count > limit || m_written > limit - count)
            return pplx::task_from_exception<size_t>(Mirvo::ReplyTooLarge(TooLarge(limit)));
        m_written += count;
        return basic_producer_consumer_buffer::_putn(ptr, count);
    }

private:
    std::atomic<uint64_t> m_limit;
    uint64_t m_written = 0; // only the library's writes of this one body
};

// A reply's body buffer with the reading end the response is given. The reading end is made
// with the buffer: a body the library fails before the response is looked at can no longer be
// opened for reading, and the reader is to be told the failure instead.
struct LimitedBody
{
    std::shared_ptr<BoundedBody> buffer;
    concurrency::streams::istream reader;
};

// Gives the request a body of `limit` bytes at most; the response reads from it once it comes.
LimitedBody BoundBody(http_request& request, uint64_t limit)
{
    auto buffer = std::make_shared<BoundedBody>(limit);
    const concurrency::streams::streambuf<uint8_t> stream(buffer);
    request.set_response_stream(stream.create_ostream());
    return {buffer, stream.create_istream()};
}

void ReadFrom(const LimitedBody& body, const http_response& response)
{
    response._get_impl()->set_instream(body.reader);
    response.content_ready().then(
        [buffer = body.buffer](pplx::task<http_response> ready)
        {
            std::exception_ptr failure;
            try
            {
                ready.get();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            // Closed on return (see BoundedBody::close), and a buffer in memory does not fail to close.
            buffer->close(std::ios_base::out, failure);
        });
}

} // namespace

namespace Mirvo
{

std::string ReadableText(const std::string& text)
{
    // Characters are counted by their first bytes, so the cut never splits one.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        if (++characters > kMostShownCharacters)
        {
            zpPlatform::OutputDebugText("A text from the web service is shown in part; the whole text:\n" +
                                        text + "\n");
            return text.substr(0, at) + "\u2026";
        }
    }
    return text;
}

http_client_config MakeHttpClientConfig(const Settings& settings)
{
    http_client_config config;
    const auto withCredentials = [](web::web_proxy proxy, const std::optional<ProxyCredentials>& credentials)
    {
        if (credentials)
            proxy.set_credentials(web::credentials(credentials->user, credentials->password));
        return proxy;
    };
    struct Visitor
    {
        decltype(withCredentials)& with;
        web::web_proxy operator()(const DisabledProxy&) const
        {
            return web::web_proxy(web::web_proxy::disabled);
        }
        web::web_proxy operator()(const SystemProxy& p) const
        {
            return with(web::web_proxy(web::web_proxy::use_default), p.credentials);
        }
        web::web_proxy operator()(const AutomaticProxy& p) const
        {
            return with(web::web_proxy(web::web_proxy::use_auto_discovery), p.credentials);
        }
        web::web_proxy operator()(const ManualProxy& p) const
        {
            const web::uri address("http://" + p.host + ":" + std::to_string(ProxyPort(p)));
            return with(web::web_proxy(address), p.credentials);
        }
    };
    config.set_proxy(std::visit(Visitor{withCredentials}, settings.proxy));
    return config;
}

ReplyBody ReadReply(const http_response& response, const pplx::task<value>& body)
{
    ReplyBody reply;
    try
    {
        reply.json = body.get();
    }
    catch (const ReplyTooLarge& e)
    {
        reply.error = e.what();
    }
    catch (const http_exception& e)
    {
        reply.error = ParseFailure(e);
    }
    catch (const web::json::json_exception& e)
    {
        reply.error = ParseFailure(e);
    }
    if (reply.error.empty() && reply.json.is_object() && reply.json.has_field("error"))
        reply.error = ReadableText(reply.json.at("error").as_string());
    if (response.status_code() != web::http::status_codes::OK)
        reply.error = AppendHttpError(reply.error, response);
    return reply;
}

std::string ReadAuthToken(const value& reply)
{
    return reply.at("auth_token").as_string();
}

std::string ReadSignInChoices(const value& reply, UserAccountInfo& info)
{
    const std::string method = reply.at("product_selection").as_string();
    if (method == "selection")
        info.productInputMethod = ProductInputMethod::Selection;
    else if (method == "entry")
        info.productInputMethod = ProductInputMethod::Entry;
    else
        return "Unknown product input method \"" + ReadableText(method) + "\".";
    info.deviceReset = reply.at("device_reset").as_bool() ? 0 : 1;
    return {};
}

namespace
{

// The library turns any number into an int, wrapping what lies outside the range and dropping
// a fraction: the update would then be downloaded and reported under another id.
int32_t ReadUpdateId(const value& id)
{
    if (id.is_number() && !id.as_number().is_int32())
        throw web::json::json_exception("An update id is not a 32-bit integer");
    return id.as_integer();
}

} // namespace

std::vector<FirmwareUpdateInfo> ReadFirmwareUpdates(const value& reply)
{
    std::vector<FirmwareUpdateInfo> updates;
    for (const value& entry : reply.as_array())
    {
        FirmwareUpdateInfo update;
        update.updateId = ReadUpdateId(entry.at("id"));
        update.providedVersion = FirmwareVersion::Parse(entry.at("provides_version").as_string());
        for (const value& required : entry.at("requires_version").as_array())
            update.requiredVersions.push_back(FirmwareVersion::Parse(required.as_string()));
        update.updateName = wxString::FromUTF8(ReadableText(entry.at("name").as_string()));
        updates.push_back(std::move(update));
    }
    return updates;
}

} // namespace Mirvo

// The signed-in user, written by the sign-in reply on a pool thread and read by every request.
struct Session
{
    std::mutex mutex;
    std::string email;
    std::string token;

    std::pair<std::string, std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return {email, token};
    }
};

class MirvoClient::Impl
{
public:
    using ReplyHandler = std::function<void(const value&)>;

    Impl(const Mirvo::Settings& settings, Poster poster, const std::string& baseUrl, const TestEndpoint* test)
        : m_poster(std::move(poster)), m_base(baseUrl), m_settings(settings),
          m_timeout(test ? test->timeout : std::chrono::milliseconds(0)),
          m_maxReply(test ? test->maxReplyBytes : kMaxReplyBytes),
          m_maxDownload(test ? test->maxDownloadBytes : kMaxDownloadBytes), m_client(m_base, MakeConfig())
    {
    }

    ~Impl() { wxASSERT_MSG(m_requests.Empty(), "Should have called StopOngoingTasks()"); }

    http_client_config MakeConfig() const
    {
        http_client_config config = Mirvo::MakeHttpClientConfig(m_settings);
        if (m_timeout.count() > 0)
            config.set_timeout(m_timeout);
        return config;
    }

    void AddAuthToBody(value& body)
    {
        const auto [email, token] = m_session->Get();
        body["email"] = value::string(email);
        body["auth_token"] = value::string(token);
    }

    void AddAuthToQuery(web::uri_builder& builder)
    {
        const auto [email, token] = m_session->Get();
        builder.append_query("email", email).append_query("auth_token", token);
    }

    void PostJson(const std::string& path, const value& body, ReplyHandler handler, Failed failed)
    {
        http_request request(methods::POST);
        request.set_request_uri(path);
        request.set_body(body);
        SendRequest(std::move(request), std::move(handler), std::move(failed));
    }

    void GetJson(const web::uri& target, ReplyHandler handler, Failed failed)
    {
        http_request request(methods::GET);
        request.set_request_uri(target);
        SendRequest(std::move(request), std::move(handler), std::move(failed));
    }

    void SendRequest(http_request request, ReplyHandler handler, Failed failed);
    pplx::task<std::vector<uint8_t>> Download(const web::uri& target, std::function<void(int)> progress,
                                              const pplx::cancellation_token& token);
    void StopOngoingTasks();

    Poster m_poster;
    web::uri m_base;
    Mirvo::Settings m_settings;
    std::chrono::milliseconds m_timeout;
    std::size_t m_maxReply;
    uint64_t m_maxDownload;
    http_client m_client;
    std::shared_ptr<Session> m_session = std::make_shared<Session>();

private:
    HttpThreads::Requests m_requests;
};

void MirvoClient::Impl::SendRequest(http_request request, ReplyHandler handler, Failed failed)
{
    pplx::cancellation_token_source source;
    const Poster poster = m_poster;
    const LimitedBody body = BoundBody(request, m_maxReply);

    using Reply = std::pair<http_response, pplx::task<value>>;
    pplx::task<void> completion = m_client.request(request, source.get_token())
                                      .then(
                                          [body](http_response response)
                                          {
                                              ReadFrom(body, response);
                                              return response.extract_json().then(
                                                  [response](pplx::task<value> json) {
                                                      return Reply{response, json};
                                                  });
                                          })
                                      .then(
                                          [handler, failed, poster](pplx::task<Reply> finished)
                                          {
                                              try
                                              {
                                                  const Reply reply = finished.get();
                                                  const auto [json, error] =
                                                      Mirvo::ReadReply(reply.first, reply.second);
                                                  if (error.empty())
                                                      handler(json);
                                                  else
                                                      QueueFailed(poster, failed, error);
                                              }
                                              catch (const std::exception& e)
                                              {
                                                  QueueFailed(poster, failed, UnexpectedError(e));
                                              }
                                          });
    HttpThreads::KeepUntilExit(completion, source);
    m_requests.Add(std::move(completion), std::move(source));
}

void MirvoClient::Impl::StopOngoingTasks()
{
    m_requests.Stop();
}

namespace
{

struct DownloadState
{
    uint64_t contentLength = 0;
    int lastPercentage = -1;
};

void ReportProgress(DownloadState& state, uint64_t bytes, const std::function<void(int)>& progress,
                    const Poster& poster)
{
    if (state.contentLength == 0)
        return;
    // A body longer than announced still shows no more than 100.
    const int percentage = static_cast<int>(std::min<uint64_t>(bytes * 100 / state.contentLength, 100));
    if (percentage == state.lastPercentage)
        return;
    state.lastPercentage = percentage;
    poster->Post([progress, percentage] { progress(percentage); });
}

// The body comes in no larger than the download limit: its buffer refuses the rest.
std::vector<uint8_t> ReadBody(const http_response& response, DownloadState& state,
                              const std::function<void(int)>& progress, const Poster& poster)
{
    auto body = response.body().streambuf();
    std::vector<uint8_t> bytes;
    for (;;)
    {
        const std::size_t had = bytes.size();
        bytes.resize(had + kDownloadPiece);
        const std::size_t got = body.getn(bytes.data() + had, kDownloadPiece).get();
        bytes.resize(had + got);
        if (got == 0)
            return bytes;
        ReportProgress(state, bytes.size(), progress, poster);
    }
}

} // namespace

pplx::task<std::vector<uint8_t>> MirvoClient::Impl::Download(const web::uri& target,
                                                             std::function<void(int)> progress,
                                                             const pplx::cancellation_token& token)
{
    // A client of its own, released once the request is on its way; the request keeps what it
    // needs. A download is not one of the client's requests, so it is neither stopped nor waited
    // for by StopOngoingTasks: only the program's end cancels it.
    web::uri_builder server;
    server.set_scheme(target.scheme()).set_host(target.host()).set_port(target.port());
    http_client client(server.to_uri(), MakeConfig());
    http_request request(methods::GET);
    request.set_request_uri(target.resource());
    const LimitedBody body = BoundBody(request, m_maxDownload);
    return client.request(request, token)
        .then(
            [progress, body, maxReply = m_maxReply, poster = m_poster](http_response response)
            {
                ReadFrom(body, response);
                if (response.status_code() != web::http::status_codes::OK)
                {
                    // Not the bundle: read whole as a reply is, so within the reply limit.
                    body.buffer->Lower(maxReply);
                    throw std::runtime_error(Mirvo::ReadReply(response, response.extract_json()).error);
                }
                DownloadState state;
                state.contentLength = response.headers().content_length();
                return ReadBody(response, state, progress, poster);
            });
}

std::string MirvoClient::GetBuiltInBaseUrl()
{
    return "https://" TAVREL_MIRVO_HOST "/api/";
}

namespace
{

// The library's threads are the program's before its first client.
std::unique_ptr<MirvoClient::Impl> StartImpl(const Mirvo::Settings& settings, Poster poster,
                                             const std::string& baseUrl,
                                             const MirvoClient::TestEndpoint* test)
{
    HttpThreads::Start();
    return std::make_unique<MirvoClient::Impl>(settings, std::move(poster), baseUrl, test);
}

} // namespace

MirvoClient::MirvoClient(const Mirvo::Settings& settings, std::shared_ptr<ResultPoster> poster)
    : m_impl(StartImpl(settings, std::move(poster), GetBuiltInBaseUrl(), nullptr))
{
}

MirvoClient::MirvoClient(const Mirvo::Settings& settings, std::shared_ptr<ResultPoster> poster,
                         const TestEndpoint& endpoint)
    : m_impl(StartImpl(settings, std::move(poster), endpoint.baseUrl, &endpoint))
{
}

MirvoClient::~MirvoClient() = default;

void MirvoClient::SignIn(const wxString& email, const wxString& password,
                         std::function<void(const Mirvo::UserAccountInfo&)> done, Failed failed)
{
    value body = value::object();
    body["email"] = value::string(email.utf8_string());
    body["password"] = value::string(password.utf8_string());
    body["zpfactory_version"] = value::string(kFactoryVersion);

    auto handler = [session = m_impl->m_session, poster = m_impl->m_poster, email = email.utf8_string(), done,
                    failed](const value& reply)
    {
        {
            std::lock_guard<std::mutex> lock(session->mutex);
            session->email = email;
            session->token = Mirvo::ReadAuthToken(reply);
        }
        Mirvo::UserAccountInfo info;
        if (const std::string refused = Mirvo::ReadSignInChoices(reply, info); !refused.empty())
            return QueueFailed(poster, failed, refused);
        const auto [storedEmail, token] = session->Get();
        info.userEmail = wxString::FromUTF8(storedEmail);
        info.authToken = wxString::FromUTF8(token);
        poster->Post([done, info] { done(info); });
    };
    m_impl->PostJson("users/sign_in", body, std::move(handler), std::move(failed));
}

void MirvoClient::GetFirmwareUpdates(const std::string& boardModel,
                                     std::function<void(const std::vector<Mirvo::FirmwareUpdateInfo>&)> done,
                                     Failed failed)
{
    web::uri_builder target("tavrel_firmware_updates");
    m_impl->AddAuthToQuery(target);
    target.append_query("api_product_name", boardModel).append_query("protocol_version", kProtocolVersion);

    auto handler = [done, failed, poster = m_impl->m_poster](const value& reply)
    {
        std::vector<Mirvo::FirmwareUpdateInfo> updates;
        std::string error;
        try
        {
            updates = Mirvo::ReadFirmwareUpdates(reply);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        if (!error.empty())
            return QueueFailed(poster, failed, error);
        poster->Post([done, updates = std::move(updates)] { done(updates); });
    };
    m_impl->GetJson(target.to_uri(), std::move(handler), std::move(failed));
}

void MirvoClient::DownloadFirmware(int updateId, const std::string& serialNumber,
                                   std::function<void(int)> progress,
                                   std::function<void(const std::vector<uint8_t>&)> done, Failed failed)
{
    try
    {
        web::uri_builder target(m_impl->m_base);
        target.append_path("tavrel_firmware_updates").append_path(std::to_string(updateId));
        target.append_path("download_asset_bundle");
        m_impl->AddAuthToQuery(target);
        target.append_query("serial_number", serialNumber).append_query("protocol_version", kProtocolVersion);

        // The outcome is taken on the pool thread, so that it is observed even when the queued
        // call never runs (the library ends the process on a failure nobody looked at).
        pplx::cancellation_token_source source;
        pplx::task<void> ended =
            m_impl->Download(target.to_uri(), std::move(progress), source.get_token())
                .then(
                    [done, failed, poster = m_impl->m_poster](pplx::task<std::vector<uint8_t>> finished)
                    {
                        try
                        {
                            poster->Post(
                                [bytes = finished.get(), done, failed]
                                {
                                    try
                                    {
                                        done(bytes);
                                    }
                                    catch (const std::exception& e)
                                    {
                                        failed(wxString::FromUTF8(TrimLineEnd(e.what())));
                                    }
                                });
                        }
                        catch (const std::exception& e)
                        {
                            QueueFailed(poster, failed, FailureText(e));
                        }
                    });
        HttpThreads::KeepUntilExit(std::move(ended), std::move(source));
    }
    catch (const std::exception& e)
    {
        failed(wxString::FromUTF8(TrimLineEnd(e.what())));
    }
}

void MirvoClient::ReportUpdateResult(int updateId, const std::string& serialNumber,
                                     const std::string& firmware, const FirmwareVersion& version,
                                     bool success, Done done, Failed failed)
{
    value body = value::object();
    m_impl->AddAuthToBody(body);
    body["protocol_version"] = value::number(kProtocolVersion);
    body["serial_number"] = value::string(serialNumber);
    body["firmware_string"] = value::string(firmware);
    body["firmware_version_numbers"] = value::string(version.ToString());
    body["result"] = value::string(success ? "Success" : "Failure");

    web::uri_builder path("tavrel_firmware_updates");
    path.append_path(std::to_string(updateId)).append_path("result");
    m_impl->PostJson(
        path.to_string(), body, [done, poster = m_impl->m_poster](const value&) { poster->Post(done); },
        std::move(failed));
}

void MirvoClient::SignOut(Done done, Failed failed)
{
    value body = value::object();
    m_impl->AddAuthToBody(body);
    m_impl->PostJson(
        "users/sign_out", body, [done, poster = m_impl->m_poster](const value&) { poster->Post(done); },
        std::move(failed));
}

void MirvoClient::StopOngoingTasks()
{
    m_impl->StopOngoingTasks();
}

} // namespace zpFactory
