/*
 * Listens on a loopback port chosen by the system and sends a fixed reply to each connection whose
 * request has come in. The constructor opens the sockets and starts one thread, which runs Serve
 * and waits in poll for new connections, request bytes or a byte on the stop pipe. The destructor
 * writes that byte, joins the thread and only then closes the descriptors they share.
 */
#include "RawReplyServer.h"

#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zpFactory::Testing
{

namespace
{

// What a request may take before it is answered anyway.
constexpr std::size_t kMostRequestBytes = 64 * 1024;

// The blank line ends the headers, and a body is not waited for. The size limit keeps a request
// without that line from growing forever.
bool HasRequestEnd(const std::string& received)
{
    return received.find("\r\n\r\n") != std::string::npos || received.size() > kMostRequestBytes;
}

} // namespace

RawReplyServer::RawReplyServer(std::string reply) : m_reply(std::move(reply))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so bind picks a free one. getsockname then overwrites
    // address with the real port, which is read below.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(m_stop) != 0)
        throw std::runtime_error("no listening socket for the raw reply server");
    m_port = ntohs(address.sin_port);
    // Started last, because Serve uses the reply, the listener and the pipe at once.
    m_thread = std::thread([this] { Serve(); });
}

RawReplyServer::~RawReplyServer()
{
    const char stop = 0;
    // Without this byte the thread would stay in poll and the join would never return.
    if (write(m_stop[1], &stop, 1) != 1)
        std::terminate();
    m_thread.join();
    close(m_stop[0]);
    close(m_stop[1]);
    close(m_listener);
}

std::string RawReplyServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/api/";
}

// One thread for all connections: each gets the reply once its request has come in, and stays
// open (the client decides when it is done) until the server ends.
void RawReplyServer::Serve()
{
    struct Connection
    {
        int fd;
        std::string received;
        bool answered = false;
    };
    std::vector<Connection> connections;
    for (;;)
    {
        std::vector<pollfd> watched = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        // Connection i sits at watched[i + 2], behind the pipe and the listener. Answered ones
        // stay in the list with no events requested, to keep that offset true.
        for (const Connection& c : connections)
            watched.push_back({c.fd, static_cast<short>(c.answered ? 0 : POLLIN), 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents)
            break;
        // Only the connections that were polled have an answer in watched; one accepted now waits
        // for the next round.
        const std::size_t polled = connections.size();
        if (watched[1].revents & POLLIN)
        {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections.push_back({fd, {}});
        }
        for (std::size_t i = 0; i < polled; ++i)
        {
            Connection& c = connections[i];
            if (c.answered || !(watched[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = read(c.fd, buffer, sizeof buffer);
            if (got > 0)
                c.received.append(buffer, static_cast<std::size_t>(got));
            // A request may arrive in pieces: "GET / HTTP/1.1\r\n" alone goes back to poll, and
            // the rest is appended in a later round.
            if (got <= 0 || !HasRequestEnd(c.received))
                continue;
            for (std::size_t at = 0; at < m_reply.size();)
            {
                // One send may take only part of the reply, so the loop goes on from there.
                // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
                // end the test program.
                const ssize_t sent = send(c.fd, m_reply.data() + at, m_reply.size() - at, MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                at += static_cast<std::size_t>(sent);
            }
            // Set even if the client left before taking the whole reply. Nothing more is read from
            // this connection, so it counts once at most.
            c.answered = true;
            ++m_answered;
        }
    }
    for (const Connection& c : connections)
        close(c.fd);
}

} // namespace zpFactory::Testing
