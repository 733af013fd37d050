#include "Exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "jdfpackage/Device.h"
#include "jdfpackage/Package.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

namespace {

constexpr char const* kUserAgent = "jdfpackage";
constexpr char const* kProtocols = "http,https";

// Transfer failures that mean the device cannot be reached, or the connection to it broke.
constexpr CURLcode kConnectionFailures[] = {
    CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT,
    CURLE_SSL_CONNECT_ERROR,     CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CACERT_BADFILE,
    CURLE_SSL_CERTPROBLEM,       CURLE_SSL_CIPHER,              CURLE_SSL_ISSUER_ERROR,
    CURLE_SSL_PINNEDPUBKEYNOTMATCH, CURLE_SSL_INVALIDCERTSTATUS, CURLE_SEND_ERROR,
    CURLE_RECV_ERROR,            CURLE_GOT_NOTHING,             CURLE_PARTIAL_FILE,
    CURLE_HTTP2,                 CURLE_HTTP2_STREAM,            CURLE_HTTP3,
};

// What libcurl reports of a header line beyond its bound (CURL_MAX_HTTP_HEADER) once the answer
// has begun: running out of memory, or a header too large where libcurl has that failure.
constexpr CURLcode kHeaderLineTooLong[] = {
    CURLE_OUT_OF_MEMORY,
#if LIBCURL_VERSION_NUM >= 0x080600
    CURLE_TOO_LARGE,
#endif
};

// The bound on an answer's status lines and headers together, interim answers included: below
// libcurl's own, so that headers beyond it are told from a connection that broke.
constexpr std::size_t kMaxAnswerHeaderBytes = std::size_t{256} << 10;

using Clock = std::chrono::steady_clock;

struct Transfer {
    explicit Transfer(Exchange const& r) : request(r), timeout(r.transfer->timeoutSeconds) {}

    Exchange const& request;
    std::chrono::seconds timeout;
    std::exception_ptr error;  // what reading the body threw
    std::string body;
    bool bodyTooLarge = false;
    // The header lines of the answer that came last (without their line ends): a new status
    // line starts them anew, so that an interim answer's do not count.
    std::vector<std::string> headers;
    std::size_t headerBytes = 0;
    bool headersTooLarge = false;
    // The last time that bytes went either way, and how many had gone by then.
    Clock::time_point lastProgress = Clock::now();
    curl_off_t moved = 0;
    bool timedOut = false;
    bool stopped = false;
};

// libcurl calls these from C: nothing may be thrown through it.
extern "C" std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    try {
        return transfer->request.read(buffer, size * count);
    } catch (...) {
        transfer->error = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// The body (WRITEFUNCTION), as libcurl gives it once it has undone the transfer coding.
extern "C" std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t const n = size * count;
    if (transfer->body.size() + n > kMaxDeviceAnswerBytes) {
        transfer->bodyTooLarge = true;
        return 0;  // ends the transfer
    }
    try {
        transfer->body.append(data, n);
    } catch (...) {
        transfer->error = std::current_exception();
        return 0;
    }
    return n;
}

// A status line or a header line (HEADERFUNCTION), within their bound.
extern "C" std::size_t keepHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t const n = size * count;
    transfer->headerBytes += n;
    if (transfer->headerBytes > kMaxAnswerHeaderBytes) {
        transfer->headersTooLarge = true;
        return 0;  // ends the transfer
    }
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    try {
        if (line.substr(0, 5) == "HTTP/") {
            transfer->headers.clear();
        } else if (!line.empty()) {
            transfer->headers.emplace_back(line);
        }
    } catch (...) {
        transfer->error = std::current_exception();
        return 0;
    }
    return n;
}

// Ends the transfer once no byte has gone either way for the timeout (libcurl's own low-speed
// limit averages over several seconds).
extern "C" int checkProgress(void* user, curl_off_t, curl_off_t received, curl_off_t,
                             curl_off_t sent)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->request.transfer->stopRequested) {
        try {
            if (transfer->request.transfer->stopRequested()) {
                transfer->stopped = true;
                return 1;
            }
        } catch (...) {
            transfer->error = std::current_exception();
            return 1;
        }
    }
    Clock::time_point const now = Clock::now();
    if (received + sent != transfer->moved) {
        transfer->moved = received + sent;
        transfer->lastProgress = now;
    } else if (now - transfer->lastProgress >= transfer->timeout) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy()
    {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
    void addHeader(std::string const& header)
    {
        curl_slist* list = curl_slist_append(headers, header.c_str());
        if (list == nullptr) throw std::bad_alloc();
        headers = list;
    }
    // false when this libcurl does not have the option.
    template <typename T>
    bool set(CURLoption option, T value)
    {
        return curl_easy_setopt(handle, option, value) == CURLE_OK;
    }
};

bool initialiseCurl()
{
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of a header of the answer ("" without it), without the blanks around it.
std::string headerValue(std::vector<std::string> const& headers, std::string_view name)
{
    for (std::string_view line : headers) {
        std::size_t const colon = line.find(':');
        if (colon == std::string_view::npos || !equalsIgnoringCase(line.substr(0, colon), name)) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        std::size_t const first = value.find_first_not_of(" \t");
        if (first == std::string_view::npos) return {};
        return std::string(value.substr(first, value.find_last_not_of(" \t") - first + 1));
    }
    return {};
}

template <std::size_t N>
bool isAmong(CURLcode code, CURLcode const (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

std::string kibText(std::size_t bytes) { return std::to_string(bytes >> 10) + " KiB"; }

// Why the answer that libcurl stopped reading is malformed, when that is why it stopped: a
// header line beyond libcurl's bound, or framing that libcurl refused once the answer had begun
// (a receive failure without a failure of the connection beneath it, such as a chunk size
// beyond any size). nullopt for anything else, a connection that broke among them.
std::optional<std::string> malformedAnswer(CURLcode code, CURL* handle,
                                           std::vector<std::string> const& headers,
                                           std::string const& reason)
{
    curl_off_t firstByte = 0;  // microseconds until the answer's first byte, 0 before it
    curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
    if (firstByte == 0) return std::nullopt;
    if (isAmong(code, kHeaderLineTooLong)) {
        return "the device's answer has a header line longer than " +
               kibText(CURL_MAX_HTTP_HEADER);
    }
    long systemError = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &systemError);
    if (code != CURLE_RECV_ERROR || systemError != 0) return std::nullopt;
    if (headerValue(headers, "Transfer-Encoding").find("chunked") != std::string::npos) {
        return std::string("the device's answer has a malformed chunked body");
    }
    return "the device's answer is malformed HTTP (" + reason + ")";
}

// The options of the transfer, each of which the libcurl of the build has (false if not).
bool configure(Easy& easy, Exchange const& request, Transfer& transfer, char* errorText)
{
    TransferOptions const& options = *request.transfer;
    bool set = easy.set(CURLOPT_URL, options.url.c_str()) &&
               easy.set(CURLOPT_PROTOCOLS_STR, kProtocols) && easy.set(CURLOPT_NOSIGNAL, 1L) &&
               easy.set(CURLOPT_POST, 1L) && easy.set(CURLOPT_READFUNCTION, readBody) &&
               easy.set(CURLOPT_READDATA, &transfer) &&
               easy.set(CURLOPT_HEADERFUNCTION, keepHeader) &&
               easy.set(CURLOPT_HEADERDATA, &transfer) &&
               easy.set(CURLOPT_WRITEFUNCTION, keepBody) &&
               easy.set(CURLOPT_WRITEDATA, &transfer) &&
               // A proxy's answer to CONNECT is not the device's; a redirection is the device's
               // answer (an HTTP error), never followed.
               easy.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
               easy.set(CURLOPT_FOLLOWLOCATION, 0L) &&
               easy.set(CURLOPT_HTTPHEADER, easy.headers) &&
               easy.set(CURLOPT_USERAGENT, kUserAgent) &&
               easy.set(CURLOPT_ERRORBUFFER, errorText) &&
               easy.set(CURLOPT_CONNECTTIMEOUT, options.timeoutSeconds) &&
               easy.set(CURLOPT_TIMEOUT, options.maxTimeSeconds) &&
               easy.set(CURLOPT_NOPROGRESS, 0L) &&
               easy.set(CURLOPT_XFERINFOFUNCTION, checkProgress) &&
               easy.set(CURLOPT_XFERINFODATA, &transfer);
    if (set && !options.caFile.empty()) set = easy.set(CURLOPT_CAINFO, options.caFile.c_str());
    if (set && request.size) {
        set = easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*request.size));
    }
    return set;
}

// What ended a transfer that gave no answer to read; nullopt when an answer came.
std::optional<DeviceAnswer> failureOf(CURLcode code, CURL* handle, Transfer const& transfer,
                                      std::string const& reason)
{
    TransferOptions const& options = *transfer.request.transfer;
    long httpStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpStatus);
    if (transfer.stopped) {
        return failure(DeviceOutcome::Stopped, "the exchange with the device was stopped");
    }
    if (transfer.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        // Once connected, only the bound of the whole exchange is libcurl's own timeout.
        curl_off_t connected = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
        bool const whole = !transfer.timedOut &&
                           (connected > 0 || options.maxTimeSeconds <= options.timeoutSeconds);
        return failure(DeviceOutcome::TimedOut,
                       whole ? "the exchange with the device took longer than its bound of " +
                                   std::to_string(options.maxTimeSeconds) + " s"
                             : "the device did not answer within the timeout of " +
                                   std::to_string(options.timeoutSeconds) + " s" +
                                   (transfer.timedOut ? std::string() : " (" + reason + ")"));
    }
    if (transfer.bodyTooLarge) {
        return failure(DeviceOutcome::NotJmf,
                       "the device's answer is larger than " +
                           std::to_string(kMaxDeviceAnswerBytes >> 20) + " MiB",
                       httpStatus);
    }
    if (transfer.headersTooLarge) {
        return failure(DeviceOutcome::NotJmf,
                       "the device's answer has headers larger than " +
                           kibText(kMaxAnswerHeaderBytes),
                       httpStatus);
    }
    if (code == CURLE_URL_MALFORMAT) {
        return failure(DeviceOutcome::BadUrl, "malformed URL: " + reason);
    }
    if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL) {
        return failure(DeviceOutcome::NotJmf, "the device's answer is not HTTP (" + reason + ")");
    }
    if (std::optional<std::string> malformed =
            malformedAnswer(code, handle, transfer.headers, reason)) {
        return failure(DeviceOutcome::NotJmf, std::move(*malformed), httpStatus);
    }
    if (isAmong(code, kConnectionFailures)) {
        return failure(DeviceOutcome::ConnectionFailed, "cannot reach the device: " + reason);
    }
    if (code != CURLE_OK) return failure(DeviceOutcome::Failed, "the transfer failed: " + reason);
    return std::nullopt;
}

}  // namespace

DeviceAnswer failure(DeviceOutcome what, std::string message, long httpStatus)
{
    DeviceAnswer answer;
    answer.outcome = what;
    answer.message = std::move(message);
    answer.httpStatus = httpStatus;
    return answer;
}

ExchangeResult exchange(Exchange const& request)
{
    ExchangeResult result;
    if (!initialiseCurl()) {
        result.failure = failure(DeviceOutcome::Failed, "cannot initialise libcurl");
        return result;
    }
    Easy easy;
    if (easy.handle == nullptr) {
        result.failure = failure(DeviceOutcome::Failed, "cannot start an HTTP transfer");
        return result;
    }
    Transfer transfer(request);
    char errorText[CURL_ERROR_SIZE] = "";
    easy.addHeader("Content-Type: " + request.contentType);
    easy.addHeader(std::string("Accept: ") + kJmfMediaType);
    easy.addHeader("Expect:");  // no waiting for 100 Continue, which some devices never send
    if (!configure(easy, request, transfer, errorText)) {
        result.failure = failure(DeviceOutcome::Failed, "this libcurl cannot make the transfer");
        return result;
    }
    CURLcode const code = curl_easy_perform(easy.handle);
    if (transfer.error) std::rethrow_exception(transfer.error);
    curl_off_t sent = 0;
    curl_easy_getinfo(easy.handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    result.sent = static_cast<std::uint64_t>(sent);
    std::string const reason = *errorText != '\0' ? errorText : curl_easy_strerror(code);
    result.failure = failureOf(code, easy.handle, transfer, reason);
    if (result.failure) return result;
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.contentType = headerValue(transfer.headers, "Content-Type");
    result.body = std::move(transfer.body);
    return result;
}

}  // namespace detail

std::string deviceUrlProblem(std::string const& text)
{
    std::string const problem = "expected an http:// or https:// URL with a host, got \"" + text + "\"";
    // libcurl's parser takes "http:///path" for the host "path"; a URL must name its host.
    std::size_t const authority = text.find("://");
    if (authority == std::string::npos || text.compare(authority + 3, 1, "/") == 0) return problem;
    std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return problem;
    char* scheme = nullptr;
    char* host = nullptr;
    bool const usable = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                        curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                        (std::string_view(scheme) == "http" || std::string_view(scheme) == "https") &&
                        *host != '\0';
    curl_free(scheme);
    curl_free(host);
    return usable ? std::string() : problem;
}
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
