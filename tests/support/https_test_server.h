#pragma once
// A loopback HTTPS server for tests that download: cpp-httplib on 127.0.0.1, an ephemeral port and
// a throwaway self-signed certificate whose PEM is written to a temporary folder, so a client given
// CaFile() verifies it for real. Canned handlers cover the answers a download must cope with;
// register them before Start(). Link vek_https_test_support to use this header.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include "tools/dbserver/self_signed_cert.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>

class HttpsTestServer {
public:
    // How long a stalled answer holds its connection at most, so a client that never gives up
    // cannot keep the server from stopping.
    static constexpr std::chrono::milliseconds kMaxStall{10000};
    static constexpr std::chrono::milliseconds kStallPoll{10};
    // How long a dropped answer waits for the client to read what was sent before the reset.
    static constexpr std::chrono::milliseconds kMaxDrain{2000};
    static constexpr std::chrono::milliseconds kDrainPoll{1};

    // A certificate valid now; with expired, one whose dates have passed.
    explicit HttpsTestServer(bool expired = false)
    {
        // A connection the test resets makes later writes to it fail; they must not kill the test.
        std::signal(SIGPIPE, SIG_IGN);
        constexpr long kDay = 24L * 60L * 60L;
        m_cert = expired ? MakeSelfSignedCert(-2 * kDay, -kDay) : MakeSelfSignedCert();
        if (!m_cert) {
            return;
        }
        std::error_code error;
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path(error) /
            ("vek-https-test-" + std::to_string(random()) + std::to_string(random()));
        if (error || !std::filesystem::create_directories(m_dir, error)) {
            m_dir.clear();
            return;
        }
        if (!WriteCaFile(*m_cert, CaFile())) {
            return;
        }
        m_server = std::make_unique<httplib::SSLServer>(m_cert->cert.get(), m_cert->key.get());
    }

    ~HttpsTestServer()
    {
        m_stopping = true;
        if (m_server) {
            m_server->stop();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // False when the certificate, its folder or the TLS context could not be made.
    bool Ready() const { return m_server && m_server->is_valid(); }

    // Binds to 127.0.0.1 on a free port and serves from a thread; connections queue from here on.
    bool Start()
    {
        if (!Ready()) {
            return false;
        }
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            return false;
        }
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        return true;
    }

    int Port() const { return m_port; }
    std::filesystem::path CaFile() const { return m_dir / "ca.pem"; }
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    // The folder the test owns for its own files; removed with the server.
    const std::filesystem::path& Dir() const { return m_dir; }
    httplib::SSLServer& Server() { return *m_server; }

    // 200 with the whole body, announced by Content-Length or, without it, ended by closing.
    void ServeBody(const std::string& path, std::string body, bool withContentLength = true)
    {
        m_server->Get(path,
                      [body = std::move(body), withContentLength](const httplib::Request&, httplib::Response& res) {
                          if (withContentLength) {
                              res.set_content(body, "application/octet-stream");
                              return;
                          }
                          res.set_content_provider("application/octet-stream",
                                                   [body](std::size_t offset, httplib::DataSink& sink) {
                                                       if (offset < body.size()) {
                                                           sink.write(body.data() + offset, body.size() - offset);
                                                       } else {
                                                           sink.done();
                                                       }
                                                       return true;
                                                   });
                      });
    }

    void ServeStatus(const std::string& path, int status)
    {
        m_server->Get(path, [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("status " + std::to_string(status), "text/plain");
        });
    }

    // Announces declaredLength bytes, sends only the body, then closes the connection.
    void ServeShortBody(const std::string& path, std::string body, std::size_t declaredLength)
    {
        ServePartThen(path, std::move(body), declaredLength, [](int) {});
    }

    // Announces declaredLength bytes, sends the first part, then goes silent while keeping the
    // connection open until the server stops (at most kMaxStall).
    void ServeStall(const std::string& path, std::string firstPart, std::size_t declaredLength)
    {
        ServePartThen(path, std::move(firstPart), declaredLength, [this](int) {
            const auto deadline = std::chrono::steady_clock::now() + kMaxStall;
            while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(kStallPoll);
            }
        });
    }

    // Announces declaredLength bytes, sends the first part, then resets the TCP connection without
    // closing TLS, as a network failure does.
    void ServeDrop(const std::string& path, std::string firstPart, std::size_t declaredLength)
    {
        ServePartThen(path, std::move(firstPart), declaredLength,
                      [this](int clientPort) { ResetConnection(clientPort); });
    }

    // Announces the body's length and sends it a few bytes at a time with a pause after each, as a
    // server that trickles does, until the body is done or the server stops.
    void ServeTrickle(const std::string& path, std::string body, std::size_t bytesPerStep,
                      std::chrono::milliseconds pause)
    {
        m_server->Get(
            path, [this, body = std::move(body), bytesPerStep, pause](const httplib::Request&, httplib::Response& res) {
                res.set_content_provider(
                    body.size(), "application/octet-stream",
                    [this, body, bytesPerStep, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (m_stopping) {
                            return false;
                        }
                        sink.write(body.data() + offset, std::min(bytesPerStep, body.size() - offset));
                        std::this_thread::sleep_for(pause);
                        return true;
                    });
            });
    }

private:
    void ServePartThen(const std::string& path, std::string firstPart, std::size_t declaredLength,
                       std::function<void(int clientPort)> then)
    {
        m_server->Get(path,
                      [firstPart = std::move(firstPart), declaredLength, then = std::move(then)](
                          const httplib::Request& req, httplib::Response& res) {
                          res.set_content_provider(
                              declaredLength, "application/octet-stream",
                              [firstPart, then, clientPort = req.remote_port](std::size_t offset, std::size_t,
                                                                              httplib::DataSink& sink) {
                                  if (offset < firstPart.size()) {
                                      sink.write(firstPart.data() + offset, firstPart.size() - offset);
                                      return true;
                                  }
                                  then(clientPort);
                                  return false;  // abandons the response: the server closes the connection
                              });
                      });
    }

    // The socket of this process bound to localPort and connected to peerPort, or -1.
    static int FindSocket(int localPort, int peerPort)
    {
        std::error_code error;
        for (std::filesystem::directory_iterator it("/proc/self/fd", error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            int fd = -1;
            if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) {
                continue;
            }
            sockaddr_in local{};
            sockaddr_in peer{};
            socklen_t localSize = sizeof(local);
            socklen_t peerSize = sizeof(peer);
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
                local.sin_family == AF_INET && ntohs(local.sin_port) == localPort &&
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
                ntohs(peer.sin_port) == peerPort) {
                return fd;
            }
        }
        return -1;
    }

    // Resets our end of the connection once the client, when it runs in this process, has read
    // everything sent so far: a reset throws away data still queued at the receiver, and the
    // failure must come in the middle of the body, not before it. connect() with AF_UNSPEC on a
    // connected TCP socket sends the reset and leaves the descriptor to its owner.
    void ResetConnection(int clientPort) const
    {
        const int serverFd = FindSocket(m_port, clientPort);
        if (serverFd < 0) {
            return;
        }
        const int clientFd = FindSocket(clientPort, m_port);
        const auto deadline = std::chrono::steady_clock::now() + kMaxDrain;
        while (clientFd >= 0 && std::chrono::steady_clock::now() < deadline) {
            int unsent = 0;
            int unread = 0;
            if (::ioctl(serverFd, SIOCOUTQ, &unsent) != 0 || ::ioctl(clientFd, FIONREAD, &unread) != 0 ||
                (unsent == 0 && unread == 0)) {
                break;
            }
            std::this_thread::sleep_for(kDrainPoll);
        }
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        ::connect(serverFd, &unspecified, sizeof(unspecified));
    }

    std::optional<SelfSignedCert> m_cert;
    std::filesystem::path m_dir;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
};
