// vek-https-faults: the loopback HTTPS server the Windows download tests reach from wine. It runs
// natively (scripts/windows-test.sh starts it), serves on 127.0.0.1 with a throwaway certificate
// for localhost, and answers each path with one of the answers a download must cope with:
//
//   /body        200, 100 KiB + 7 bytes of every byte value (BinaryBody below; the test makes the same)
//   /empty       200 with an empty body         /headers   200, the request's Accept and User-Agent
//   /redirect    302 to /body                   /redirect-http   302 to plain http (never to be asked)
//   /plain-asked 200, how often the plain http server was asked
//   /404, /503   that status                    /short     announces 9000 bytes, sends 4000, closes
//   /nolength    200 ended by closing           /drop      announces 9000, sends 4000, resets
//   /stall       announces 9000, sends nothing  /trickle   4 bytes every 250 ms
//   /ftp/SCDB/TW_ULDB.bin   the file given with --db (the update end to end)
//   /proxy-heads the request heads the sign-in proxy was sent, separated by "--" lines
//
// Beside it, a proxy that wants a Windows sign-in (tests/support/sign_in_proxy.h): it answers
// every request with 407 offering Negotiate and NTLM. Its port is written to proxy-port in
// --cert-dir.
//
// Writes ca.pem (the server's certificate) and wrong-ca.pem (another one) into --cert-dir, then
// prints "listening on PORT" and serves until SIGINT or SIGTERM.
#include "support/https_test_server.h"
#include "support/sign_in_proxy.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kBodySize = 100 * 1024 + 7;
constexpr std::size_t kPartSize = 4000;
constexpr std::size_t kAnnouncedSize = 9000;
constexpr std::size_t kTrickleStep = 4;
constexpr std::chrono::milliseconds kTricklePause{250};
constexpr const char* kDatabasePath = "/ftp/SCDB/TW_ULDB.bin";
constexpr std::size_t kVersionedSize = 8u << 20;
constexpr std::size_t kChunk = 4096;

// Every byte value, and a length that is no multiple of the 1024-byte write slices.
std::string BinaryBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return body;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Usage()
{
    std::fprintf(stderr, "usage: vek-https-faults --cert-dir DIR [--db FILE]\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so that every thread inherits the mask and the signals wait
    // for sigwait() at the end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string certDir;
    std::string database;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cert-dir") {
            certDir = argv[i + 1];
        } else if (option == "--db") {
            database = argv[i + 1];
        } else {
            Usage();
            return 2;
        }
    }
    if (certDir.empty()) {
        Usage();
        return 2;
    }

    HttpsTestServer server;
    const std::optional<SelfSignedCert> wrong = MakeSelfSignedCert();
    if (!server.Ready() || !wrong) {
        std::fprintf(stderr, "vek-https-faults: cannot set up TLS\n");
        return 1;
    }

    httplib::Server plain;
    std::atomic<int> plainAsked{0};
    plain.Get("/plain", [&plainAsked](const httplib::Request&, httplib::Response& res) {
        ++plainAsked;
        res.set_content("unprotected", "application/octet-stream");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    if (plainPort <= 0) {
        std::fprintf(stderr, "vek-https-faults: cannot listen for plain http\n");
        return 1;
    }
    std::thread plainThread([&plain] { plain.listen_after_bind(); });

    SignInProxy proxy("Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n", true);
    server.Server().Get("/proxy-heads", [&proxy](const httplib::Request&, httplib::Response& res) {
        std::string heads;
        for (const std::string& head : proxy.Requests()) {
            heads += head + "\n--\n";
        }
        res.set_content(heads, "text/plain");
    });
    server.ServeBody("/body", BinaryBody(kBodySize));
    server.ServeBody("/empty", "");
    server.Server().Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Accept") + "\n" + req.get_header_value("User-Agent"), "text/plain");
    });
    server.Server().Get("/redirect",
                        [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/body"); });
    server.Server().Get("/redirect-http", [plainPort](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://localhost:" + std::to_string(plainPort) + "/plain");
    });
    server.Server().Get("/plain-asked", [&plainAsked](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::to_string(plainAsked.load()), "text/plain");
    });
    server.ServeStatus("/404", 404);
    server.ServeStatus("/503", 503);
    server.ServeShortBody("/short", BinaryBody(kPartSize), kAnnouncedSize);
    server.ServeBody("/nolength", BinaryBody(kPartSize), false);
    server.ServeDrop("/drop", BinaryBody(kPartSize), kAnnouncedSize);
    server.ServeStall("/stall", "", kAnnouncedSize);
    server.ServeTrickle("/trickle", BinaryBody(kPartSize), kTrickleStep, kTricklePause);
    // A database's header and more: answered with ranges (206) on one path, and on the other as a
    // server that knows no ranges answers, a 200 of the whole body streamed without a length.
    const std::string versioned = std::string("%CDB\xE8\x07\x03\x07\xD2\x04", 10) + BinaryBody(kVersionedSize);
    server.ServeBody("/versioned", versioned);
    server.Server().Get("/versioned-no-range", [versioned](const httplib::Request&, httplib::Response& res) {
        res.status = 200;  // set here, the range asked for is not applied
        res.set_chunked_content_provider(
            "application/octet-stream", [versioned](std::size_t offset, httplib::DataSink& sink) {
                if (offset < versioned.size()) {
                    sink.write(versioned.data() + offset, std::min<std::size_t>(kChunk, versioned.size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
    });
    if (!database.empty()) {
        server.ServeBody(kDatabasePath, ReadFile(database));
    }

    const std::filesystem::path dir(certDir);
    std::error_code ignored;
    std::filesystem::copy_file(server.CaFile(), dir / "ca.pem", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    std::ofstream(dir / "proxy-port") << proxy.Port() << "\n";
    if (proxy.Port() <= 0 || !server.Start() || !WriteCaFile(*wrong, dir / "wrong-ca.pem") ||
        !std::filesystem::exists(dir / "ca.pem")) {
        std::fprintf(stderr, "vek-https-faults: cannot start\n");
        plain.stop();
        plainThread.join();
        return 1;
    }
    std::cout << "listening on " << server.Port() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    plain.stop();
    plainThread.join();
    return 0;
}
