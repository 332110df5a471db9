// A local HTTPS server for tests: a small Python server on 127.0.0.1 with a
// certificate from a test CA generated (with the openssl command) when the
// first server starts. It serves files from its own temporary directory and
// keeps a log of the requests it received.
#pragma once

#include <string>
#include <vector>

namespace test {

class HttpsServer {
  public:
    enum class Identity {
        Trusted,    // certificate for 127.0.0.1 from the test CA
        Untrusted,  // self-signed certificate for 127.0.0.1
        WrongHost,  // certificate from the test CA for another host name
    };

    explicit HttpsServer(Identity identity = Identity::Trusted);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Empty when the server runs; otherwise what went wrong.
    const std::string& error() const { return error_; }

    // "https://127.0.0.1:<port>" followed by path. Paths under "/stall/" are
    // never answered; "/cut/NAME" sends only the first half of file NAME.
    std::string url(const std::string& path) const;

    // Stores a file to serve at "/" + name.
    void serve(const std::string& name, const std::string& bytes) const;

    // Request lines received so far ("GET /path HTTP/1.1"), oldest first.
    std::vector<std::string> requests() const;

    // The PEM file of the test CA that signs the trusted certificates.
    static std::string caFile();

  private:
    std::string dir_;
    int pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace test
