#include "Command.h"

#include <charconv>
#include <memory>

#include <CLI/CLI.hpp>
#include <curl/curl.h>

namespace vyr {
namespace tools {

void Command::addOptions(CLI::App&, CLI::Option*) {}

CLI::Validator wholeNumber(long long min, long long max)
{
    std::string const range = std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [min, max, range](std::string& text) {
            long long value = 0;
            char const* const end = text.data() + text.size();
            auto const [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
                return "expected a whole number from " + range + ", got \"" + text + "\"";
            }
            return std::string();
        },
        "");
}

CLI::Validator deviceUrl()
{
    return CLI::Validator(
        [](std::string& text) {
            std::string const problem = "expected an http:// or https:// URL with a host, got \"" +
                                        text + "\"";
            std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
            if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
                return problem;
            }
            char* scheme = nullptr;
            char* host = nullptr;
            bool const usable =
                curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                (std::string(scheme) == "http" || std::string(scheme) == "https") && *host != '\0';
            curl_free(scheme);
            curl_free(host);
            return usable ? std::string() : problem;
        },
        "");
}

void requireSubject(Invocation const& invocation, char const* name)
{
    if (invocation.subject.empty()) {
        throw ToolError(kExitUsage,
                        std::string(name) + " is required\nRun with --help for more information.");
    }
}

std::string inputName(std::string const& path)
{
    return path == "-" ? std::string("standard input") : path;
}

}  // namespace tools
}  // namespace vyr
