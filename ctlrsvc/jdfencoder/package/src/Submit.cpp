#include "jdfpackage/Submit.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <mutex>

#include "Jmf.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

// A device's answer longer than this is not read on.
constexpr std::size_t kMaxAnswerBytes = std::size_t{16} << 20;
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

using Clock = std::chrono::steady_clock;

struct Transfer {
    Transfer(Package& p, Sink* c, long timeoutSeconds)
        : package(p), copy(c), timeout(timeoutSeconds)
    {
    }

    Package& package;
    Sink* copy;
    std::chrono::seconds timeout;
    std::exception_ptr error;  // what the package or the copy threw
    std::string answer;
    bool answerTooLarge = false;
    // The last time that bytes went either way, and how many had gone by then.
    Clock::time_point lastProgress = Clock::now();
    curl_off_t moved = 0;
    bool timedOut = false;
};

// libcurl calls these from C: nothing may be thrown through it.
extern "C" std::size_t readPackage(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    try {
        std::size_t const n = transfer->package.read(buffer, size * count);
        if (transfer->copy != nullptr && n > 0) transfer->copy->write(buffer, n);
        return n;
    } catch (...) {
        transfer->error = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

extern "C" std::size_t writeAnswer(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t const n = size * count;
    if (transfer->answer.size() + n > kMaxAnswerBytes) {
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

// Ends the transfer once no byte has gone either way for the timeout (libcurl's own low-speed
// limit averages over several seconds).
extern "C" int checkProgress(void* user, curl_off_t, curl_off_t received, curl_off_t,
                             curl_off_t sent)
{
    auto* transfer = static_cast<Transfer*>(user);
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

bool isConnectionFailure(CURLcode code)
{
    for (CURLcode failure : kConnectionFailures) {
        if (code == failure) return true;
    }
    return false;
}

SubmitResult outcome(SubmitOutcome what, std::string message, long httpStatus = 0)
{
    SubmitResult result;
    result.outcome = what;
    result.message = std::move(message);
    result.httpStatus = httpStatus;
    return result;
}

}  // namespace

SubmitResult submitPackage(Package& package, SubmitOptions const& options)
{
    initialiseCurl();
    Easy easy;
    if (easy.handle == nullptr) throw PackageError("cannot start an HTTP transfer");
    Transfer transfer(package, options.copy, options.timeoutSeconds);
    char errorText[CURL_ERROR_SIZE] = "";

    easy.addHeader("Content-Type: " + package.contentType());
    easy.addHeader(std::string("Accept: ") + kJmfMediaType);
    easy.addHeader("Expect:");  // no waiting for 100 Continue, which some devices never send
    easy.set(CURLOPT_URL, options.url.c_str());
    easy.set(CURLOPT_PROTOCOLS_STR, kProtocols);
    easy.set(CURLOPT_NOSIGNAL, 1L);
    easy.set(CURLOPT_POST, 1L);
    easy.set(CURLOPT_READFUNCTION, readPackage);
    easy.set(CURLOPT_READDATA, &transfer);
    easy.set(CURLOPT_WRITEFUNCTION, writeAnswer);
    easy.set(CURLOPT_WRITEDATA, &transfer);
    easy.set(CURLOPT_HTTPHEADER, easy.headers);
    easy.set(CURLOPT_USERAGENT, kUserAgent);
    easy.set(CURLOPT_ERRORBUFFER, errorText);
    easy.set(CURLOPT_CONNECTTIMEOUT, options.timeoutSeconds);
    easy.set(CURLOPT_NOPROGRESS, 0L);
    easy.set(CURLOPT_XFERINFOFUNCTION, checkProgress);
    easy.set(CURLOPT_XFERINFODATA, &transfer);
    if (std::optional<std::uint64_t> const size = package.size()) {
        easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*size));
    }

    CURLcode const code = curl_easy_perform(easy.handle);
    if (transfer.error) std::rethrow_exception(transfer.error);
    long httpStatus = 0;
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &httpStatus);
    std::string const reason = *errorText != '\0' ? errorText : curl_easy_strerror(code);

    if (transfer.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        return outcome(SubmitOutcome::TimedOut,
                       "the device did not answer within the timeout of " +
                           std::to_string(options.timeoutSeconds) + " s" +
                           (transfer.timedOut ? std::string() : " (" + reason + ")"));
    }
    if (transfer.answerTooLarge) {
        return outcome(SubmitOutcome::NotJmf,
                       "the device's answer is larger than " +
                           std::to_string(kMaxAnswerBytes >> 20) + " MiB",
                       httpStatus);
    }
    if (isConnectionFailure(code)) {
        return outcome(SubmitOutcome::ConnectionFailed, "cannot reach the device: " + reason);
    }
    if (code != CURLE_OK) throw PackageError("the transfer failed: " + reason);
    if (httpStatus < 200 || httpStatus > 299) {
        return outcome(SubmitOutcome::HttpError,
                       "the device answered with HTTP status " + std::to_string(httpStatus),
                       httpStatus);
    }

    SubmitResult result =
        outcome(SubmitOutcome::Accepted, "the device accepted the job", httpStatus);
    try {
        detail::readSubmitAnswer(result, transfer.answer, package.commandId());
    } catch (PackageError const& e) {
        return outcome(SubmitOutcome::NotJmf, e.what(), httpStatus);
    }
    if (result.returnCode != 0) {
        result.outcome = SubmitOutcome::Refused;
        result.message = "the device refused the job (ReturnCode " +
                         std::to_string(result.returnCode) + ")";
    }
    return result;
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
