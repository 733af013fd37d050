#include "Guard.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vyr {
namespace tools {
namespace workbench {

namespace {

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isIpv6(std::string const& address)
{
    in6_addr a{};
    return inet_pton(AF_INET6, address.c_str(), &a) == 1;
}

std::string hostWithPort(std::string const& name, int port)
{
    std::string const host = isIpv6(name) ? "[" + name + "]" : name;
    return lowered(host) + ":" + std::to_string(port);
}

// The addresses of this machine's interfaces (IPv4, and IPv6 too when v6), which a wildcard
// address listens at.
std::vector<std::string> interfaceAddresses(bool v6)
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs const* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        int const family = i->ifa_addr->sa_family;
        void const* const raw =
            family == AF_INET ? static_cast<void const*>(&reinterpret_cast<sockaddr_in const*>(i->ifa_addr)->sin_addr)
            : family == AF_INET6 && v6 ? static_cast<void const*>(&reinterpret_cast<sockaddr_in6 const*>(i->ifa_addr)->sin6_addr)
                                       : nullptr;
        if (raw != nullptr && inet_ntop(family, raw, text, sizeof text) != nullptr) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

}  // namespace

bool isLoopback(std::string const& address)
{
    if (lowered(address) == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::vector<std::string> hostsOf(std::string const& address, int port)
{
    std::vector<std::string> names{address};
    if (isLoopback(address)) {
        names.insert(names.end(), {"localhost", "127.0.0.1", "::1"});
    } else if (address == "0.0.0.0" || address == "::") {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') names.emplace_back(name);
        std::vector<std::string> const own = interfaceAddresses(address == "::");
        names.insert(names.end(), own.begin(), own.end());
    }
    std::vector<std::string> hosts;
    for (std::string const& name : names) {
        std::string const host = hostWithPort(name, port);
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    return hosts;
}

bool hostAllowed(Listening const& listening, std::string_view host)
{
    std::string const given = lowered(host);
    return std::find(listening.hosts.begin(), listening.hosts.end(), given) != listening.hosts.end();
}

bool originAllowed(std::string_view origin, std::string_view host)
{
    return origin.empty() || lowered(origin) == "http://" + lowered(host);
}

bool tokenMatches(std::string_view expected, std::string_view given)
{
    // Every byte of the expected token is looked at whatever the given one holds.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        unsigned char const g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(static_cast<unsigned char>(expected[i]) ^ g);
    }
    return difference == 0;
}

std::string randomToken()
{
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t const n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("no random bytes: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kDigits[b >> 4];
        token += kDigits[b & 15];
    }
    return token;
}

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
