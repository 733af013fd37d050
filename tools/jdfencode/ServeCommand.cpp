#include "ServeCommand.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "Modules.h"
#include "jdfcheck/Check.h"
#include "workbench/Server.h"

namespace vyr {
namespace tools {

namespace {

constexpr char kListenForm[] = "expected ADDR:PORT (an IP address, IPv6 in brackets, and a port from 0 to 65535)";

struct Address {
    std::string host;
    int port = 0;
};

// ADDR:PORT, [IPV6]:PORT; false when it is not of that form.
bool parseListen(std::string const& text, Address& address)
{
    std::size_t const colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    char const* const begin = text.data() + colon + 1;
    char const* const end = text.data() + text.size();
    auto const [stop, error] = std::from_chars(begin, end, address.port);
    if (begin == end || error != std::errc() || stop != end || address.port < 0 || address.port > 65535) {
        return false;
    }
    address.host = host;
    return true;
}

}  // namespace

void ServeCommand::addOptions(CLI::App& app, CLI::Option*)
{
    app.add_option("--listen", listen_,
                   "listen at ADDR:PORT instead of 127.0.0.1 and a free port (PORT 0: a free "
                   "one); an address beyond loopback needs the token of the printed URL")
        ->type_name("ADDR:PORT")
        ->check([](std::string const& value) {
            Address address;
            return parseListen(value, address) ? std::string() : std::string(kListenForm);
        });
}

int ServeCommand::run(Invocation const&)
{
    workbench::ServerOptions options;
    Address address{options.address, 0};
    if (!listen_.empty() && !parseListen(listen_, address)) throw ToolError(kExitUsage, kListenForm);
    options.address = address.host;
    options.port = address.port;
    options.schemaDirectory = ctlrsvc::jdfcheck::defaultSchemaDirectory();

    // SIGINT and SIGTERM are taken by this thread alone (sigwait), so the server's threads,
    // which inherit the mask, never see them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    try {
        workbench::Server server(options);
        std::cout << "Open the workbench at " << server.url() << std::endl;
        std::thread serving([&server] { server.run(); });
        int signal = 0;
        sigwait(&stops, &signal);
        server.stop();
        serving.join();
    } catch (workbench::ServerError const& e) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw ToolError(kExitUsage, e.what());
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr

JDFENCODE_MODULE_COMMAND(makeServeCommand, vyr::tools::ServeCommand)
