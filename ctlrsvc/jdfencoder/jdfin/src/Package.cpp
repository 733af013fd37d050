#include "Package.h"

#include <cctype>
#include <vector>

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

namespace {

constexpr std::string_view kJdfType = "application/vnd.cip4-jdf+xml";

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The headers of a message or part: lines up to the first empty one; rest is what follows.
struct Headers {
    std::string contentType;  // lower case
    std::string boundary;     // as written
    std::string encoding;     // lower case
    std::string_view rest;
};

std::string parameter(std::string_view value, std::string_view name)
{
    std::string const lower = lowered(value);
    std::size_t at = lower.find(std::string(name) + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 1;
    if (at < value.size() && value[at] == '"') {
        std::size_t const end = value.find('"', at + 1);
        return std::string(value.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
    }
    std::size_t const end = value.find_first_of("; \t\r", at);
    return std::string(value.substr(at, end == std::string_view::npos ? end : end - at));
}

Headers headersOf(std::string_view text)
{
    Headers headers;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (line.empty()) break;
        std::size_t const colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string const name = lowered(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (name == "content-type") {
            headers.contentType = lowered(value);
            headers.boundary = parameter(value, "boundary");
        } else if (name == "content-transfer-encoding") {
            headers.encoding = lowered(value);
        }
    }
    headers.rest = at < text.size() ? text.substr(at) : std::string_view();
    return headers;
}

std::string fromBase64(std::string_view text)
{
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char const c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        if (c >= '0' && c <= '9') value = c - '0' + 52;
        if (c == '+') value = 62;
        if (c == '/') value = 63;
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace

bool isMimePackage(std::string_view text)
{
    std::string const start = lowered(text.substr(0, 32));
    return start.rfind("mime-version:", 0) == 0 || start.rfind("content-type:", 0) == 0;
}

std::optional<std::string> jdfPartOf(std::string_view package)
{
    Headers const message = headersOf(package);
    if (message.contentType.rfind("multipart/", 0) != 0 || message.boundary.empty()) return std::nullopt;
    std::string const delimiter = "--" + message.boundary;
    std::size_t at = message.rest.find(delimiter);
    while (at != std::string_view::npos) {
        std::size_t start = at + delimiter.size();
        if (message.rest.compare(start, 2, "--") == 0) break;
        start = message.rest.find('\n', start);
        if (start == std::string_view::npos) break;
        std::size_t const next = message.rest.find("\n" + delimiter, start);
        std::string_view part = message.rest.substr(start + 1, next == std::string_view::npos ? next : next - start - 1);
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        Headers const headers = headersOf(part);
        if (headers.contentType.rfind(kJdfType, 0) == 0) {
            return headers.encoding == "base64" ? fromBase64(headers.rest) : std::string(headers.rest);
        }
        at = next == std::string_view::npos ? next : next + 1;
    }
    return std::nullopt;
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
