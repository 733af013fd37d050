// The workbench's HTTP server (cpp-httplib): the page and the JSON API of Api.h, behind the
// checks of every request (Host, Origin, the token beyond loopback, the size of its body), with
// timeouts and a bounded pool of threads.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace vyr {
namespace tools {
namespace workbench {

struct ServerOptions {
    std::string address = "127.0.0.1";  // loopback unless another address is given
    int port = 0;                       // 0: a free port
    std::string schemaDirectory;        // for the check
};

// The server could not listen (the address cannot be bound, the system gave no random token).
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Server {
public:
    // Binds the address and port. Throws ServerError.
    explicit Server(ServerOptions const& options);
    ~Server();
    Server(Server const&) = delete;
    Server& operator=(Server const&) = delete;

    // The URL to open, with the token when one is needed.
    std::string url() const;
    // Answers requests until stop() is called (from another thread).
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
