#pragma once
// A proxy on loopback that wants a sign-in, for download tests (Linux, and natively beside wine).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A proxy on loopback that wants a sign-in: every request (tunnel requests included) is answered
// with 407 and the schemes it offers, on a connection kept open for the next round. It records the
// request heads it was sent.
class SignInProxy {
public:
    // closeAfterAnswer: the proxy ends the connection after each answer ("Connection: close"),
    // as proxies that take no connection-bound sign-in may.
    explicit SignInProxy(std::string offered, bool closeAfterAnswer = false)
        : m_offered(std::move(offered)), m_closeAfterAnswer(closeAfterAnswer)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~SignInProxy()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_listener);
    }

    int Port() const { return m_port; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    static constexpr int kPollMs = 20;

    bool Readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, kPollMs) > 0;
    }

    void Serve()
    {
        while (!m_stop) {
            if (!Readable(m_listener)) {
                continue;
            }
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::string pending;
            bool closing = false;
            char buffer[4096];
            while (!m_stop) {
                if (!Readable(client)) {
                    continue;
                }
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
                for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_requests.push_back(pending.substr(0, end));
                    }
                    pending.erase(0, end + 4);
                    const std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\n" + m_offered +
                        (m_closeAfterAnswer ? "Connection: close\r\n" : "") + "Content-Length: 0\r\n\r\n";
                    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                    closing = m_closeAfterAnswer;
                }
                if (closing) {
                    break;
                }
            }
            ::close(client);
        }
    }

    std::string m_offered;
    bool m_closeAfterAnswer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
