#include "Exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include "Answer.h"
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

// The bound on an answer's status lines and headers together: below libcurl's own, so that
// headers beyond it are told from a connection that broke.
constexpr std::size_t kMaxAnswerHeaderBytes = std::size_t{256} << 10;

using Clock = std::chrono::steady_clock;

struct Transfer {
    explicit Transfer(Exchange const& r) : request(r), timeout(r.timeoutSeconds) {}

    Exchange const& request;
    std::chrono::seconds timeout;
    std::exception_ptr error;  // what reading the body threw
    std::string answer;
    bool answerTooLarge = false;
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

// The status lines and headers (through keepHeader) and the body (WRITEFUNCTION, without
// transfer decoding) in the order in which they came: the raw answer.
extern "C" std::size_t keepAnswer(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t const n = size * count;
    if (transfer->answer.size() + n > kMaxDeviceAnswerBytes) {
        transfer->answerTooLarge = true;
        return 0;  // ends the transfer
    }
    try {
        transfer->answer.append(data, n);
    } catch (...) {
        transfer->error = std::current_exception();
        return 0;
    }
    return n;
}

// The status lines and headers (HEADERFUNCTION), within their bound.
extern "C" std::size_t keepHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    transfer->headerBytes += size * count;
    if (transfer->headerBytes > kMaxAnswerHeaderBytes) {
        transfer->headersTooLarge = true;
        return 0;  // ends the transfer
    }
    return keepAnswer(data, size, count, user);
}

// Ends the transfer once no byte has gone either way for the timeout (libcurl's own low-speed
// limit averages over several seconds).
extern "C" int checkProgress(void* user, curl_off_t, curl_off_t received, curl_off_t,
                             curl_off_t sent)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->request.stopRequested) {
        try {
            if (transfer->request.stopRequested()) {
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
    template <typename T>
    void set(CURLoption option, T value)
    {
        if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
            throw PackageError("this libcurl cannot make the transfer (option " +
                               std::to_string(option) + ")");
        }
    }
};

void initialiseCurl()
{
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code != CURLE_OK) throw PackageError("cannot initialise libcurl");
}

template <std::size_t N>
bool isAmong(CURLcode code, CURLcode const (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

std::string kibText(std::size_t bytes) { return std::to_string(bytes >> 10) + " KiB"; }

// Why the answer that libcurl stopped reading is malformed, when that is why it stopped: a
// header line beyond libcurl's bound, or a receive failure on framing that the package's own
// reading finds malformed too (a chunk size beyond any size). nullopt for anything else, a
// connection that broke among them.
std::optional<std::string> malformedAnswer(CURLcode code, CURL* handle, std::string const& answer)
{
    curl_off_t firstByte = 0;  // microseconds until the answer's first byte, 0 before it
    curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
    if (isAmong(code, kHeaderLineTooLong) && firstByte > 0) {
        return "the device's answer has a header line longer than " +
               kibText(CURL_MAX_HTTP_HEADER);
    }
    if (code == CURLE_RECV_ERROR && !answer.empty()) return malformedHttp(answer);
    return std::nullopt;
}

DeviceAnswer failure(DeviceOutcome what, std::string message, long httpStatus = 0)
{
    DeviceAnswer answer;
    answer.outcome = what;
    answer.message = std::move(message);
    answer.httpStatus = httpStatus;
    return answer;
}

}  // namespace

ExchangeResult exchange(Exchange const& request)
{
    initialiseCurl();
    Easy easy;
    if (easy.handle == nullptr) throw PackageError("cannot start an HTTP transfer");
    Transfer transfer(request);
    char errorText[CURL_ERROR_SIZE] = "";

    easy.addHeader("Content-Type: " + request.contentType);
    easy.addHeader(std::string("Accept: ") + kJmfMediaType);
    easy.addHeader("Expect:");  // no waiting for 100 Continue, which some devices never send
    easy.set(CURLOPT_URL, request.url.c_str());
    easy.set(CURLOPT_PROTOCOLS_STR, kProtocols);
    easy.set(CURLOPT_NOSIGNAL, 1L);
    easy.set(CURLOPT_POST, 1L);
    easy.set(CURLOPT_READFUNCTION, readBody);
    easy.set(CURLOPT_READDATA, &transfer);
    // The answer is kept as it came, for readDeviceAnswer; an answer that is not HTTP at all
    // comes through as it is (HTTP/0.9) and is recognised there.
    easy.set(CURLOPT_HEADERFUNCTION, keepHeader);
    easy.set(CURLOPT_HEADERDATA, &transfer);
    easy.set(CURLOPT_WRITEFUNCTION, keepAnswer);
    easy.set(CURLOPT_WRITEDATA, &transfer);
    easy.set(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    easy.set(CURLOPT_HTTP09_ALLOWED, 1L);
    easy.set(CURLOPT_HTTPHEADER, easy.headers);
    easy.set(CURLOPT_USERAGENT, kUserAgent);
    easy.set(CURLOPT_ERRORBUFFER, errorText);
    easy.set(CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    easy.set(CURLOPT_TIMEOUT, request.maxTimeSeconds);
    easy.set(CURLOPT_NOPROGRESS, 0L);
    easy.set(CURLOPT_XFERINFOFUNCTION, checkProgress);
    easy.set(CURLOPT_XFERINFODATA, &transfer);
    if (request.size) easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*request.size));

    CURLcode const code = curl_easy_perform(easy.handle);
    if (transfer.error) std::rethrow_exception(transfer.error);
    ExchangeResult result;
    curl_off_t sent = 0;
    curl_easy_getinfo(easy.handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    result.sent = static_cast<std::uint64_t>(sent);
    long httpStatus = 0;
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &httpStatus);
    std::string const reason = *errorText != '\0' ? errorText : curl_easy_strerror(code);

    if (transfer.stopped) {
        result.failure =
            failure(DeviceOutcome::Stopped, "the exchange with the device was stopped");
    } else if (transfer.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        // Once connected, only the bound of the whole exchange is libcurl's own timeout.
        curl_off_t connected = 0;
        curl_easy_getinfo(easy.handle, CURLINFO_CONNECT_TIME_T, &connected);
        bool const whole = !transfer.timedOut &&
                           (connected > 0 || request.maxTimeSeconds <= request.timeoutSeconds);
        result.failure = failure(
            DeviceOutcome::TimedOut,
            whole ? "the exchange with the device took longer than its bound of " +
                        std::to_string(request.maxTimeSeconds) + " s"
                  : "the device did not answer within the timeout of " +
                        std::to_string(request.timeoutSeconds) + " s" +
                        (transfer.timedOut ? std::string() : " (" + reason + ")"));
    } else if (transfer.answerTooLarge) {
        result.failure = failure(DeviceOutcome::NotJmf,
                                 "the device's answer is larger than " +
                                     std::to_string(kMaxDeviceAnswerBytes >> 20) + " MiB",
                                 httpStatus);
    } else if (transfer.headersTooLarge) {
        result.failure = failure(DeviceOutcome::NotJmf,
                                 "the device's answer has headers larger than " +
                                     kibText(kMaxAnswerHeaderBytes),
                                 httpStatus);
    } else if (code == CURLE_URL_MALFORMAT) {
        result.failure = failure(DeviceOutcome::BadUrl, "malformed URL: " + reason);
    } else if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL) {
        result.failure =
            failure(DeviceOutcome::NotJmf, "the device's answer is not HTTP (" + reason + ")");
    } else if (std::optional<std::string> malformed =
                   malformedAnswer(code, easy.handle, transfer.answer)) {
        result.failure = failure(DeviceOutcome::NotJmf, std::move(*malformed), httpStatus);
    } else if (isAmong(code, kConnectionFailures)) {
        result.failure =
            failure(DeviceOutcome::ConnectionFailed, "cannot reach the device: " + reason);
    } else if (code != CURLE_OK) {
        throw PackageError("the transfer failed: " + reason);
    }
    result.raw = std::move(transfer.answer);
    return result;
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
