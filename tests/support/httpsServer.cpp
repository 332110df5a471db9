/*
 * Starts a Python HTTPS server as a child process and talks to it through files and one pipe. The
 * first use in the process makes a test CA and the certificates, which the servers then share.
 * Each server has a directory of its own: files stored in its root folder are there to be served,
 * and the request log is read back from beside them. The constructor waits for the port before it
 * returns, and a failure is kept as text in error_ instead of being thrown.
 */
#include "support/httpsServer.h"
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace test {
namespace {

namespace fs = std::filesystem;

std::string makeTemporaryDirectory(const char* prefix) {
    // mkdtemp overwrites the six X's in place, so name holds the real path afterwards; on failure
    // the result is empty.
    std::string name = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    return ::mkdtemp(name.data()) ? name : std::string();
}

void writeText(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file before
    // openssl reads it.
    std::ofstream(path) << text;
}

// The test CA and the server certificates, made once per process.
struct Certificates {
    std::string dir;
    // Empty when every certificate was made; servers copy it into their own error_.
    std::string error;

    std::string path(const char* name) const { return (fs::path(dir) / name).string(); }

    Certificates() {
        dir = makeTemporaryDirectory("qel-test-ca-");
        if (dir.empty()) {
            error = "cannot create a directory for the test CA";
            return;
        }
        // With -nodes the private keys are written unencrypted, so no command stops to ask for a
        // passphrase.
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                             "-nodes"};
        auto req = [&](std::vector<std::string> args) {
            std::vector<std::string> all = {"openssl", "req"};
            all.insert(all.end(), ec.begin(), ec.end());
            all.insert(all.end(), args.begin(), args.end());
            return test::RunProgram(all);
        };
        // The names a client checks come from these extension files, not from the signing request,
        // so one request can yield both a matching and a mismatched certificate.
        writeText(path("server.ext"),
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
        writeText(
            path("wronghost.ext"),
            "subjectAltName=DNS:other.example\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Both certificates come from server.csr and therefore belong to server.key. The serial
        // must differ for each certificate the CA issues, hence "1" and "2".
        auto sign = [&](const char* ext, const char* out, const char* serial) {
            return test::RunProgram({"openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
                        path("ca.key"), "-set_serial", serial, "-days", "2", "-extfile", path(ext), "-out",
                        path(out)});
        };
        // The order matters: signing needs the CA pair and server.csr, which the first two
        // commands write. The chain stops at the first failure.
        bool ok =
            req({"-x509", "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2", "-subj",
                 "/CN=Qel Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"}) &&
            req({"-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
            sign("server.ext", "server.pem", "1") && sign("wronghost.ext", "wronghost.pem", "2") &&
            req({"-x509", "-keyout", path("untrusted.key"), "-out", path("untrusted.pem"), "-days", "2",
                 "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!ok) error = "the openssl command failed to make the test certificates";
    }

    ~Certificates() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

const Certificates& certificates() {
    // Made at the first call, whether from a server or from caFile, and removed when the process
    // ends normally.
    static const Certificates made;
    return made;
}

}  // namespace

std::string HttpsServer::caFile() {
    return certificates().path("ca.pem");
}

HttpsServer::HttpsServer(Identity identity) {
    const Certificates& certs = certificates();
    if (!certs.error.empty()) {
        error_ = certs.error;
        return;
    }
    dir_ = makeTemporaryDirectory("qel-https-");
    if (dir_.empty()) {
        error_ = "cannot create the server directory";
        return;
    }
    fs::create_directory(fs::path(dir_) / "root");
    std::string cert, key;
    switch (identity) {
        case Identity::Trusted:
            cert = certs.path("server.pem"), key = certs.path("server.key");
            break;
        case Identity::Untrusted:
            cert = certs.path("untrusted.pem"), key = certs.path("untrusted.key");
            break;
        case Identity::WrongHost:
            // Pairs with server.key because this certificate was signed from the same request as
            // server.pem.
            cert = certs.path("wronghost.pem"), key = certs.path("server.key");
            break;
    }
    std::vector<std::string> args = {"python3", std::string(QEL_TESTS_DIR) + "/support/https_server.py",
                                     "--root",  dir_ + "/root",
                                     "--cert",  cert,
                                     "--key",   key,
                                     "--log",   dir_ + "/requests.log"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The server's error output goes to a file, so that it can be quoted below if no port arrives.
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/server.err").c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end is closed by now, so a server that exits early shows up as end of
    // input instead of a full timeout.
    if (spawned != 0) {
        ::close(out[0]);
        error_ = "cannot start python3";
        return;
    }
    pid_ = pid;

    // The first line of the server's output is its port.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The port may arrive in pieces, such as "43" and then "211\n", so reading goes on until the
    // newline. The limit of 15 seconds applies to each wait, not to the whole start.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 15000) > 0) {
        char buffer[64];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // atoi stops at the newline, so "43211\n" gives 43211. An empty line gives 0, which counts as
    // a failed start.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        std::ifstream err(dir_ + "/server.err");
        std::stringstream text;
        text << err.rdbuf();
        error_ = "the HTTPS server did not start: " + text.str();
    }
}

HttpsServer::~HttpsServer() {
    // Also true when the server started but gave no port, so that process is ended as well.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // The wait comes before the directory is removed, because the server keeps its log and
        // error output there.
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::serve(const std::string& name, const std::string& bytes) const {
    // The name must be relative, since joining an absolute path would replace the directory.
    std::ofstream(fs::path(dir_) / "root" / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> HttpsServer::requests() const {
    std::vector<std::string> lines;
    // A log that does not exist yet yields an empty list.
    std::ifstream log(fs::path(dir_) / "requests.log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

}  // namespace test
