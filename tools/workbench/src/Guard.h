// The checks that every request to the workbench passes before it is answered: the Host that it
// names (no DNS rebinding), the Origin it comes from (no cross-site requests) and, when the
// server listens beyond loopback, the token of its URL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace tools {
namespace workbench {

// Where the server listens and what a request must show.
struct Listening {
    std::string address;              // "127.0.0.1", "::1", "0.0.0.0", "192.168.1.4", ...
    int port = 0;
    std::vector<std::string> hosts;   // the Host values accepted ("127.0.0.1:8080", ...)
    std::string token;                // "" when none is needed (loopback)
};

// Whether an address is a loopback address (127.0.0.0/8, ::1) or the name localhost.
bool isLoopback(std::string const& address);

// The Host values that name the server listening at address and port: the address itself (an
// IPv6 address in brackets), and for loopback also localhost and the other loopback address;
// for a wildcard address (0.0.0.0, ::) also this machine's name and the addresses of its
// interfaces.
std::vector<std::string> hostsOf(std::string const& address, int port);

// The Host header names the server (compared without regard to case).
bool hostAllowed(Listening const& listening, std::string_view host);

// No Origin, or the page's own: http:// and the request's (accepted) Host.
bool originAllowed(std::string_view origin, std::string_view host);

// The given token is the server's, compared in time that does not depend on where they differ.
bool tokenMatches(std::string_view expected, std::string_view given);

// 32 random bytes from the system (getrandom) as 64 hexadecimal digits. Throws
// std::runtime_error when the system gives none.
std::string randomToken();

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
