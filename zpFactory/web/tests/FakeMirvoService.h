#pragma once
// A stand-in of the Mirvo web service for tests: an HTTP server on 127.0.0.1 at a port the
// system chooses, which records every request and answers each path with the reply the test
// set for it (status, reason, content type, body, with or without a length), or holds the
// request until the test releases it.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zpFactory::Testing
{

// A port that is free on the loopback interface now; a server binds it right after, and a port
// taken in between makes the caller try another.
int FreeLoopbackPort();

struct RecordedRequest
{
    std::string method;
    std::string path;  // "/api/..."
    std::string query; // decoded "name=value" pairs joined by "&", in request order
    std::string body;
    std::string contentType;
};

struct CannedReply
{
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "application/json";
    std::string body;
    // Without a length the body goes out in chunks of this size.
    bool withLength = true;
    std::size_t chunkSize = 4096;
    // Held requests get no answer until ReleaseHeld (or the service closes).
    bool hold = false;
};

class FakeMirvoService
{
public:
    FakeMirvoService();
    ~FakeMirvoService();

    // "http://127.0.0.1:<port>/api/".
    std::string BaseUrl() const;

    // The reply for requests of this method to this path (as recorded, without the query);
    // paths without a reply get 404.
    void SetReply(const std::string& method, const std::string& path, CannedReply reply);

    std::vector<RecordedRequest> Requests() const;
    // Waits until this many requests are held; false when they do not come in time.
    bool WaitForHeld(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Answers every held request with its reply.
    void ReleaseHeld();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zpFactory::Testing
