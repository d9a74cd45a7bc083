/*
 * Runs an HTTP listener inside the test process and answers from a table the test fills. For each
 * request, the listener's callback reads the body, records the request, looks up its reply and
 * either sends it or parks both until ReleaseHeld. Callbacks run on the library's threads while
 * the test calls the public methods, so the replies, records and held requests are shared under
 * one mutex. The state is reference-counted because a callback may still be using it when the
 * service is destroyed.
 */
#include "FakeMirvoService.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cpprest/http_listener.h>
#include <cpprest/producerconsumerstream.h>

#include "zpFactory/httpthreads.h"

using web::http::http_request;
using web::http::http_response;
using web::http::experimental::listener::http_listener;

namespace zpFactory::Testing
{

// Binding to port 0 makes the system choose, and getsockname tells which port it chose. The socket
// is closed before returning, so nothing reserves the port for the caller.
int FreeLoopbackPort()
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0)
        throw std::runtime_error("no socket for the test service");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    // The port stays -1 if either call fails, which lets the socket be closed on both paths before
    // the exception.
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    if (port < 0)
        throw std::runtime_error("no free port for the test service");
    return port;
}

namespace
{

// Splits first and decodes afterwards, so an encoded "&" inside a value does not split it:
// "a=1%262&b=x%20y" becomes "a=1&2&b=x y".
std::string DecodedQuery(const std::string& query)
{
    std::string decoded;
    std::size_t start = 0;
    // Reaching start == size is allowed so that a trailing "&" yields one last empty pair: "a=1&"
    // stays "a=1&". After the final pair start is size + 1, which ends the loop.
    while (start <= query.size() && !query.empty())
    {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (!decoded.empty())
            decoded += "&";
        decoded += web::uri::decode(pair.substr(0, equals));
        if (equals != std::string::npos)
            decoded += "=" + web::uri::decode(pair.substr(equals + 1));
        start = end + 1;
    }
    return decoded;
}

// The client may be gone by the time a reply goes out; a failed reply is no test's concern, but
// a failure nobody looks at would end the process.
pplx::task<void> Send(http_request& request, const http_response& response)
{
    return request.reply(response).then(
        [](pplx::task<void> sent)
        {
            try
            {
                // Taking the result here rethrows a failed reply into the catch and marks the
                // failure as seen.
                sent.get();
            }
            catch (...)
            {
            }
        });
}

// Returns the reply's hand-over to the connection.
pplx::task<void> Answer(http_request request, const CannedReply& canned)
{
    http_response response(static_cast<web::http::status_code>(canned.status));
    response.set_reason_phrase(canned.reason);
    if (canned.withLength)
    {
        // A 204 with an empty body gets no body at all; with other statuses an empty body is still
        // set, so that its length of 0 is announced.
        if (!canned.body.empty() || canned.status != 204)
            response.set_body(std::vector<unsigned char>(canned.body.begin(), canned.body.end()));
        if (!canned.contentType.empty())
            response.headers().set_content_type(canned.contentType);
        return Send(request, response);
    }
    // No length: the body is written piece by piece into a stream the server sends chunked.
    concurrency::streams::producer_consumer_buffer<uint8_t> buffer;
    response.set_body(concurrency::streams::istream(buffer), canned.contentType);
    // The reply is started before the body is written, so the server can send the pieces as they
    // arrive.
    pplx::task<void> sent = Send(request, response);
    // The last piece may be shorter: 25000 bytes with a chunk size of 10000 go out as 10000, 10000
    // and 5000. The size must be above 0 for a non-empty body, or the loop would not advance.
    for (std::size_t at = 0; at < canned.body.size(); at += canned.chunkSize)
    {
        const std::size_t n = std::min(canned.chunkSize, canned.body.size() - at);
        buffer.putn_nocopy(reinterpret_cast<const uint8_t*>(canned.body.data()) + at, n).wait();
    }
    // Closing the writing end tells the server that the body is complete; until then it would wait
    // for more.
    buffer.close(std::ios_base::out).wait();
    return sent;
}

} // namespace

struct FakeMirvoService::State
{
    std::unique_ptr<http_listener> listener;
    std::string baseUrl;
    // Guards the replies, requests and held entries. The listener and base URL are set by the
    // constructor before it returns and are not changed later.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::pair<std::string, std::string>, CannedReply> replies;
    std::vector<RecordedRequest> requests;
    std::vector<std::pair<http_request, CannedReply>> held;

    static void Handle(const std::shared_ptr<State>& self, http_request request)
    {
        const std::string method = request.method();
        const std::string path = request.request_uri().path();
        const std::string query = DecodedQuery(request.request_uri().query());
        const std::string contentType = request.headers().content_type();
        // The argument true makes the body readable as text whatever its content type. The
        // continuation owns a reference to the state, which keeps it alive until the body has
        // arrived.
        request.extract_string(true).then(
            [self, request, method, path, query, contentType](pplx::task<std::string> body) mutable
            {
                State& state = *self;
                RecordedRequest recorded{method, path, query, {}, contentType};
                try
                {
                    recorded.body = body.get();
                }
                catch (...)
                {
                }
                CannedReply reply{404, "Not Found", "text/plain", "no such path"};
                {
                    std::lock_guard<std::mutex> lock(state.mutex);
                    // Recorded before any answer goes out, so a test whose client has its reply
                    // finds the request in Requests().
                    state.requests.push_back(recorded);
                    auto found = state.replies.find({method, path});
                    if (found != state.replies.end())
                        reply = found->second;
                    if (reply.hold)
                    {
                        state.held.emplace_back(request, reply);
                        state.changed.notify_all();
                        return;
                    }
                }
                try
                {
                    // Sent after the lock is released, because Answer can block while it writes a
                    // chunked body.
                    Answer(request, reply);
                }
                catch (...)
                {
                }
            });
    }
};

FakeMirvoService::FakeMirvoService() : m_state(std::make_shared<State>())
{
    // The listener is the library's first user in a test, and it runs on the same threads.
    HttpThreads::Start();
    // Another process can take the port between the probe and the open, so each round probes a new
    // one. The 21st failure is passed on to the test.
    for (int attempt = 0;; ++attempt)
    {
        const std::string root = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/api";
        auto listener = std::make_unique<http_listener>(root);
        // The state owns the listener, so a shared pointer in the listener's callback would form a
        // cycle and neither would be freed.
        std::weak_ptr<State> weak = m_state;
        listener->support(
            [weak](http_request request)
            {
                if (auto state = weak.lock())
                    State::Handle(state, std::move(request));
            });
        try
        {
            listener->open().wait();
        }
        catch (const std::exception&)
        {
            if (attempt == 20)
                throw;
            continue;
        }
        m_state->listener = std::move(listener);
        m_state->baseUrl = root + "/";
        return;
    }
}

FakeMirvoService::~FakeMirvoService()
{
    // Held requests are answered while the listener is still open. Failures of the close are
    // swallowed, since an exception leaving a destructor would end the process.
    ReleaseHeld();
    try
    {
        m_state->listener->close().wait();
    }
    catch (...)
    {
    }
}

std::string FakeMirvoService::BaseUrl() const
{
    return m_state->baseUrl;
}

void FakeMirvoService::SetReply(const std::string& method, const std::string& path, CannedReply reply)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->replies[{method, path}] = std::move(reply);
}

std::vector<RecordedRequest> FakeMirvoService::Requests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests;
}

bool FakeMirvoService::WaitForHeld(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Counts the requests held at this moment, not all that ever were: after ReleaseHeld the count
    // starts from zero again.
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->held.size() >= count; });
}

void FakeMirvoService::ReleaseHeld()
{
    std::vector<std::pair<http_request, CannedReply>> held;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Swapping the list out keeps the lock short, and the handlers can record new requests
        // while the replies are written.
        held.swap(m_state->held);
    }
    std::vector<pplx::task<void>> sent;
    for (auto& [request, reply] : held)
    {
        reply.hold = false;
        try
        {
            sent.push_back(Answer(request, reply));
        }
        catch (...)
        {
            // The client may have gone away meanwhile.
        }
    }
    // The listener's connection goes on writing a released reply on a thread of its own; a
    // listener closed meanwhile (the service's destructor) pulled the socket from under it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // One deadline covers all the replies together, so a connection that never finishes delays the
    // test by five seconds at most.
    for (const pplx::task<void>& task : sent)
        while (!task.is_done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace zpFactory::Testing
