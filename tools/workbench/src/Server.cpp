#include "workbench/Server.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Guard.h"
#include "Page.h"
#include "workbench/Api.h"

namespace vyr {
namespace tools {
namespace workbench {

namespace {

// Bounds that keep a slow or hostile client from holding the server: the size of a request's
// body (beyond it 413), the time to read a request and to write an answer, how long and how
// often a connection is kept open, and the threads that answer.
constexpr std::size_t kMaxBodyBytes = std::size_t{16} << 20;
constexpr time_t kReadTimeoutSeconds = 10;
constexpr time_t kWriteTimeoutSeconds = 10;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 100;
constexpr std::size_t kThreads = 16;

constexpr char kTokenHeader[] = "X-Workbench-Token";
// In the page's HTML, where the query of the URLs of its script and style goes (the token).
constexpr std::string_view kQueryMark = "{{query}}";

constexpr struct {
    char const* extension;
    char const* type;
} kMediaTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
};

// What every answer carries: nothing from elsewhere, no framing, no caching, no referrer (the
// token is in the URL).
constexpr std::pair<char const*, char const*> kAnswerHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
     "connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

char const* mediaTypeOf(std::string_view name)
{
    for (auto const& row : kMediaTypes) {
        std::string_view const extension = row.extension;
        if (name.size() >= extension.size() &&
            name.substr(name.size() - extension.size()) == extension) {
            return row.type;
        }
    }
    return "application/octet-stream";
}

void send(httplib::Response& res, Reply const& reply)
{
    res.status = reply.status;
    if (!reply.filename.empty()) {
        res.set_header("Content-Disposition", "attachment; filename=\"" + reply.filename + "\"");
    }
    res.set_content(reply.body, reply.contentType.c_str());
}

void refuse(httplib::Response& res, int status, char const* why)
{
    res.status = status;
    res.set_content(why, "text/plain; charset=utf-8");
}

// The body's size that the request announces (Content-Length); 0 without one, or when it is
// not a number (which the library refuses itself).
std::uint64_t announcedBody(httplib::Request const& req)
{
    std::string const length = req.get_header_value("Content-Length");
    std::uint64_t size = 0;
    std::from_chars(length.data(), length.data() + length.size(), size);
    return size;
}

// A device request of the page: a JSON object with device, entry, command and seen.
DeviceRequest deviceRequest(httplib::Request const& req)
{
    nlohmann::json const body = nlohmann::json::parse(req.body);
    DeviceRequest device;
    device.url = body.value("device", "");
    device.entry = body.value("entry", "");
    device.command = body.value("command", "");
    device.seen = body.value("seen", "");
    return device;
}

std::string field(httplib::Request const& req, char const* name)
{
    return req.has_file(name) ? req.get_file_value(name).content : std::string();
}

}  // namespace

struct Server::Impl {
    explicit Impl(ServerOptions const& options) : api(options.schemaDirectory) {}

    bool allowed(httplib::Request const& req, httplib::Response& res) const;
    void servePage();
    void serveApi();

    httplib::Server http;
    Api api;
    Listening listening;
};

bool Server::Impl::allowed(httplib::Request const& req, httplib::Response& res) const
{
    std::string const host = req.get_header_value("Host");
    if (!hostAllowed(listening, host)) {
        refuse(res, 403, "forbidden: the request's Host does not name this server\n");
        return false;
    }
    if (!originAllowed(req.get_header_value("Origin"), host)) {
        refuse(res, 403, "forbidden: the request comes from another origin\n");
        return false;
    }
    // A body announced beyond the bound is refused before it is read (the library would read
    // it to its end first); a body sent in chunks is cut at the bound by the library.
    if (announcedBody(req) > kMaxBodyBytes) {
        res.set_header("Connection", "close");
        refuse(res, 413, "the request's body is larger than the workbench takes\n");
        return false;
    }
    if (!listening.token.empty()) {
        std::string const given = req.has_header(kTokenHeader) ? req.get_header_value(kTokenHeader)
                                                               : req.get_param_value("token");
        if (!tokenMatches(listening.token, given)) {
            refuse(res, 403, "forbidden: open the URL that the server printed, with its token\n");
            return false;
        }
    }
    return true;
}

void Server::Impl::servePage()
{
    for (std::size_t i = 0; i < kPageFileCount; ++i) {
        PageFile const& file = kPageFiles[i];
        std::string const name = file.name;
        std::string const path = name == "index.html" ? "/" : "/" + name;
        http.Get(path, [this, &file](httplib::Request const&, httplib::Response& res) {
            std::string body(file.body);
            std::size_t const at = body.find(kQueryMark);
            std::string const query = listening.token.empty() ? "" : "?token=" + listening.token;
            for (std::size_t p = at; p != std::string::npos; p = body.find(kQueryMark, p)) {
                body.replace(p, kQueryMark.size(), query);
            }
            res.set_content(body, mediaTypeOf(file.name));
        });
    }
}

void Server::Impl::serveApi()
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    http.Get("/api/schema", [this](Request const&, Response& res) { send(res, api.schema()); });
    http.Get("/api/settings", [this](Request const&, Response& res) { send(res, api.settings()); });
    http.Post("/api/render", [this](Request const& req, Response& res) { send(res, api.render(req.body)); });
    http.Post("/api/jdf", [this](Request const& req, Response& res) { send(res, api.document(req.body)); });
    http.Post("/api/to-ticket", [this](Request const& req, Response& res) {
        send(res, api.toTicket(req.body));
    });
    http.Post("/api/package", [this](Request const& req, Response& res) {
        send(res, api.package(field(req, "ticket"), field(req, "document")));
    });
    http.Post("/api/submit", [this](Request const& req, Response& res) {
        DeviceRequest device;
        device.url = field(req, "device");
        send(res, api.submit(field(req, "ticket"), field(req, "document"), device));
    });
    http.Post("/api/queue", [this](Request const& req, Response& res) {
        send(res, api.queue(deviceRequest(req)));
    });
    http.Post("/api/command", [this](Request const& req, Response& res) {
        send(res, api.command(deviceRequest(req)));
    });
    http.Post("/api/follow", [this](Request const& req, Response& res) {
        send(res, api.follow(deviceRequest(req)));
    });
}

Server::Server(ServerOptions const& options) : impl_(std::make_unique<Impl>(options))
{
    httplib::Server& http = impl_->http;
    http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http.set_payload_max_length(kMaxBodyBytes);
    http.set_read_timeout(kReadTimeoutSeconds);
    http.set_write_timeout(kWriteTimeoutSeconds);
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_keep_alive_max_count(kKeepAliveRequests);
    httplib::Headers headers;
    for (auto const& [name, value] : kAnswerHeaders) headers.emplace(name, value);
    http.set_default_headers(headers);
    http.set_pre_routing_handler([this](httplib::Request const& req, httplib::Response& res) {
        return impl_->allowed(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                        : httplib::Server::HandlerResponse::Handled;
    });
    http.set_exception_handler([](httplib::Request const&, httplib::Response& res, std::exception_ptr ep) {
        // A request whose JSON cannot be read is the client's fault; anything else the server's.
        std::string message = "the request failed";
        int status = 500;
        try {
            std::rethrow_exception(ep);
        } catch (nlohmann::json::exception const& e) {
            message = e.what();
            status = 400;
        } catch (std::exception const& e) {
            message = e.what();
        } catch (...) {
        }
        send(res, {status, "application/json",
                   nlohmann::json{{"error", {{"path", "(request)"}, {"message", message}}}}.dump(
                       -1, ' ', false, nlohmann::json::error_handler_t::replace),
                   ""});
    });
    impl_->servePage();
    impl_->serveApi();

    Listening& listening = impl_->listening;
    listening.address = options.address;
    listening.port = options.port;
    if (!isLoopback(options.address)) listening.token = randomToken();
    if (options.port == 0) {
        listening.port = http.bind_to_any_port(options.address);
    } else if (!http.bind_to_port(options.address, options.port)) {
        listening.port = -1;
    }
    if (listening.port <= 0) {
        throw ServerError("cannot listen at " + options.address + ":" + std::to_string(options.port) +
                          ": " + std::strerror(errno));
    }
    listening.hosts = hostsOf(options.address, listening.port);
}

Server::~Server() = default;

std::string Server::url() const
{
    Listening const& listening = impl_->listening;
    bool const wildcard = listening.address == "0.0.0.0" || listening.address == "::";
    std::string const& host = wildcard ? listening.hosts.back() : listening.hosts.front();
    return "http://" + host + "/" + (listening.token.empty() ? "" : "?token=" + listening.token);
}

void Server::run()
{
    impl_->http.listen_after_bind();
}

void Server::stop()
{
    impl_->http.stop();
}

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
