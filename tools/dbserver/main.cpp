// vek-dbserver: serves a database file at /ftp/SCDB/TW_ULDB.bin over HTTPS on 127.0.0.1, with a
// throwaway self-signed certificate whose PEM it writes as <cert-dir>/ca.pem for the client to
// trust. Prints "listening on 127.0.0.1:N" once connections are accepted; ends on SIGINT/SIGTERM.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include "tools/dbserver/self_signed_cert.h"

#include <CLI/CLI.hpp>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char* kDatabasePath = "/ftp/SCDB/TW_ULDB.bin";
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kCaFileName = "ca.pem";
constexpr std::size_t kReadChunk = 64 * 1024;

// Reads the file afresh for every request, so a demo can swap the database while serving.
void ServeDatabase(const std::filesystem::path& file, httplib::Response& res)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (error || !*in) {
        res.status = 404;
        return;
    }
    res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 std::vector<char> buffer(std::min(length, kReadChunk));
                                 in->seekg(static_cast<std::streamoff>(offset));
                                 in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                 const auto got = in->gcount();
                                 if (got <= 0) {
                                     return false;  // the file shrank under us: drop the connection
                                 }
                                 return sink.write(buffer.data(), static_cast<std::size_t>(got));
                             });
}

// As a server that knows no ranges answers: a 200 of the whole file streamed without a length,
// whatever the request asked for.
void ServeDatabaseIgnoringRanges(const std::filesystem::path& file, httplib::Response& res)
{
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*in) {
        res.status = 404;
        return;
    }
    res.status = 200;
    res.set_chunked_content_provider("application/octet-stream", [in](std::size_t, httplib::DataSink& sink) {
        std::vector<char> buffer(kReadChunk);
        in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in->gcount();
        if (got <= 0) {
            sink.done();
            return true;
        }
        return sink.write(buffer.data(), static_cast<std::size_t>(got));
    });
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Serves a database file over HTTPS on 127.0.0.1 at /ftp/SCDB/TW_ULDB.bin"};
    std::string file;
    int port = 0;
    std::string certDir;
    bool ignoreRanges = false;
    app.add_option("--file", file, "database file to serve")->required()->check(CLI::ExistingFile);
    app.add_option("--port", port, "TCP port on 127.0.0.1 (0: any free port)")->required()->check(CLI::Range(0, 65535));
    app.add_option("--cert-dir", certDir, "folder that receives ca.pem, the certificate to trust")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_flag("--ignore-ranges", ignoreRanges,
                 "answer every request with the whole file, as a server without ranges");
    CLI11_PARSE(app, argc, argv);

    // Blocked before any thread starts, so every thread inherits the mask and the signals wait
    // for sigwait() below instead of interrupting the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const auto cert = MakeSelfSignedCert();
    if (!cert) {
        std::cerr << "vek-dbserver: cannot make a certificate\n";
        return 1;
    }
    httplib::SSLServer server(cert->cert.get(), cert->key.get());
    if (!server.is_valid()) {
        std::cerr << "vek-dbserver: cannot set up TLS\n";
        return 1;
    }
    const std::filesystem::path database(file);
    server.Get(kDatabasePath, [database, ignoreRanges](const httplib::Request&, httplib::Response& res) {
        if (ignoreRanges) {
            ServeDatabaseIgnoringRanges(database, res);
        } else {
            ServeDatabase(database, res);
        }
    });
    // cpp-httplib's default options add SO_REUSEPORT, with which a second server would share a
    // port that is taken instead of failing to bind it.
    server.set_socket_options([](socket_t sock) {
        const int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // A range asked for is logged with the request, so a client's asking shows.
        const std::string range = req.get_header_value("Range");
        std::cout << req.method << " " << req.path << " " << res.status << (range.empty() ? "" : " " + range)
                  << std::endl;
    });

    bool bound = false;
    if (port == 0) {
        port = server.bind_to_any_port(kLoopback);
        bound = port > 0;
    } else {
        bound = server.bind_to_port(kLoopback, port);
    }
    if (!bound) {
        std::cerr << "vek-dbserver: cannot listen on " << kLoopback << ":" << port << "\n";
        return 1;
    }
    // Written only once the port is ours, so a second instance that cannot bind leaves the
    // running server's ca.pem alone.
    const std::filesystem::path caFile = std::filesystem::path(certDir) / kCaFileName;
    if (!WriteCaFile(*cert, caFile)) {
        std::cerr << "vek-dbserver: cannot write " << caFile << "\n";
        return 1;
    }
    std::cout << "listening on " << kLoopback << ":" << port << std::endl;

    std::atomic<bool> stopping{false};
    std::thread listener([&server, &stopping] {
        server.listen_after_bind();
        if (!stopping) {
            ::kill(::getpid(), SIGTERM);  // the server ended by itself: let main() finish too
        }
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    stopping = true;
    server.stop();
    listener.join();
    return 0;
}
