#pragma once
// A stand-in server on 127.0.0.1 that answers every request, whatever it asks, with the same
// bytes, written as they stand: replies the HTTP library's own server would never send (a chunk
// size of -1, a reply cut short). Serves as the service itself or as a manual proxy.

#include <atomic>
#include <string>
#include <thread>

namespace zpFactory::Testing
{

class RawReplyServer
{
public:
    explicit RawReplyServer(std::string reply);
    ~RawReplyServer();

    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>/api/".
    std::string BaseUrl() const;
    // The requests answered so far.
    int Answered() const { return m_answered; }

private:
    void Serve();

    std::string m_reply;
    int m_listener = -1;
    int m_port = 0;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace zpFactory::Testing
