#include "ToolIO.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "dustrace/trace.h"
#include "jdf/TimeStamp.h"
#include "jdfencoder/IJDFEncoder.h"
#include "persistlib/Resource.h"
#include "ticketjson/TicketJson.h"

namespace vyr {
namespace tools {

namespace {

constexpr std::size_t kBlockSize = 1 << 16;

struct TraceState {
    bool print = false;
    std::string lastFailure;
};

// One line per record on standard error, ending with the message; line breaks inside the
// message become blanks so that a record never spans lines.
void traceSink(dus::TraceRecord const& record, void* userData)
{
    auto* state = static_cast<TraceState*>(userData);
    std::string message = record.message;
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    if (message.rfind("Failed to create ticket with ", 0) == 0) state->lastFailure = message;
    if (!state->print) return;
    std::string file = record.file;
    auto slash = file.find_last_of('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    std::cerr << record.component << " " << record.function << " (" << file << ":" << record.line
              << "): " << message << "\n";
}

// Removes the trace sink however encoding ends.
struct TraceSession {
    explicit TraceSession(TraceState& state)
    {
        trace_set_sink(traceSink, &state);
        trace_set_level(2);
    }
    ~TraceSession() { trace_set_sink(nullptr, nullptr); }
};

bool writeAll(int fd, char const* data, std::size_t size, int& error)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The temporary files being written, for the signal handler; a slot holds the path's text while
// its file exists.
std::atomic<char const*> gTemporaries[4];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void registerTemporary(char const* path)
{
    for (std::atomic<char const*>& slot : gTemporaries) {
        char const* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void unregisterTemporary(char const* path)
{
    for (std::atomic<char const*>& slot : gTemporaries) {
        char const* expected = path;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

// Holds the cleanup signals back while a temporary file is made and registered, so that one that
// comes in between still finds the file registered.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld()
    {
        sigset_t held;
        ::sigemptyset(&held);
        for (int const signal : kCleanupSignals) ::sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsHeld(CleanupSignalsHeld const&) = delete;
    CleanupSignalsHeld& operator=(CleanupSignalsHeld const&) = delete;

private:
    sigset_t previous_;
};

// Async-signal-safe: unlink, then the default action again (SA_RESETHAND), re-raised when the
// handler returns.
void removeTemporariesAndDie(int signal)
{
    for (std::atomic<char const*>& slot : gTemporaries) {
        if (char const* path = slot.load()) ::unlink(path);
    }
    ::raise(signal);
}

// The input that the output would replace, or "".
std::string sameFileAsInput(struct stat const& target, std::initializer_list<std::string> inputs)
{
    for (std::string const& input : inputs) {
        if (input.empty()) continue;
        struct stat info {};
        int const status =
            input == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(input.c_str(), &info);
        if (status == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
            return inputName(input);
        }
    }
    return std::string();
}

}  // namespace

std::string systemError(int error) { return std::strerror(error); }

void removeTemporaryFilesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    action.sa_flags = SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    for (int const other : kCleanupSignals) ::sigaddset(&action.sa_mask, other);
    for (int const signal : kCleanupSignals) {
        struct sigaction previous {};
        catchSignal(signal, action, previous);
    }
}

bool catchSignal(int signal, struct sigaction const& action, struct sigaction& previous)
{
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return false;
    }
    return ::sigaction(signal, &action, nullptr) == 0;
}

std::string readInput(std::string const& path, std::size_t maxBytes, char const* what)
{
    bool const standardInput = path == "-";
    std::string const source = inputName(path);
    int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError(kExitUsage, "cannot read " + source + ": " + systemError(errno));
    struct Closer {
        int fd;
        bool own;
        ~Closer()
        {
            if (own) ::close(fd);
        }
    } closer{fd, !standardInput};

    std::string text;
    // A regular file's text is allocated once at its size (a large ticket grown by doubling
    // would be copied and its pages touched again as it grows).
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<unsigned long long>(status.st_size) <= maxBytes) {
        text.reserve(static_cast<std::size_t>(status.st_size));
    }
    std::vector<char> block(kBlockSize);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ToolError(kExitUsage, (standardInput ? std::string("cannot read ") + what + " from "
                                                       : std::string("cannot read ")) +
                                            source + ": " + systemError(errno));
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            throw ToolError(kExitUsage, source + ": " + what + " is larger than " +
                                            std::to_string(maxBytes / (1024 * 1024)) +
                                            " MiB (raise the limit with --max-input-size)");
        }
        text.append(block.data(), static_cast<std::size_t>(n));
    }
    return text;
}

void keepFreedMemoryForReuse()
{
    // Without these, glibc maps every block above its threshold (a small document's blocks, the
    // document's text) apart and unmaps it when freed, and trims the heap's free top; a job's
    // next allocations then fault in fresh pages. A failed setting only costs time.
    mallopt(M_MMAP_THRESHOLD, INT_MAX);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

std::string inputName(std::string const& path)
{
    return path == "-" ? std::string("standard input") : path;
}

// An invalid ticket's message: the file, then the path of the value in the ticket (none where
// the whole ticket is meant, which the file already names).
std::string invalidTicketMessage(std::string const& source, TicketJsonError const& e)
{
    std::string where = e.what();
    if (e.path() == kWholeTicket) where.erase(0, e.path().size() + 2);
    return inputName(source) + ": invalid ticket: " + where;
}

std::string encodeTicketText(std::string&& text, EncodeOptions const& options)
{
    iface::ticketsettingsi::TicketSettings settings;
    try {
        settings = readTicketJson(text);
    } catch (TicketJsonError const& e) {
        throw ToolError(kExitUsage, invalidTicketMessage(options.jobId, e));
    }
    // The ticket text, and what reading it freed, are not needed while the job is encoded; the
    // document's memory is its own, so the heap gives those pages back.
    std::string().swap(text);
    malloc_trim(0);

    if (options.seedZFoldLimit) {
        ctlrsvc::persistlib::PersistStore::setInt(ctlrsvc::jdfencoder::kZFoldLimitResource,
                                                  ctlrsvc::jdfencoder::kZFoldLimitAttribute,
                                                  options.zfoldLimit);
    }

    // Level 2 is always on so that a failure's reason can be reported; records are printed
    // only with --trace.
    TraceState state;
    state.print = options.trace;
    std::string document;
    bool encoded = false;
    {
        TraceSession session(state);
        try {
            auto encoder = ctlrsvc::jdfencoder::IJDFEncoder::Create();
            encoded = encoder->encode(options.jobId, settings, document);
        } catch (std::bad_alloc const&) {
            throw;
        } catch (std::exception const& e) {
            // Failures outside the document library (the persistence service) pass through
            // encode unchanged.
            throw ToolError(kExitFailed, std::string("encoding failed: ") + e.what());
        }
    }
    if (!encoded) {
        throw ToolError(kExitFailed, "encoding failed" + (state.lastFailure.empty()
                                                               ? std::string()
                                                               : ": " + state.lastFailure));
    }
    return document;
}

void warnAboutSourceDateEpoch()
{
    char const* text = JDF::sourceDateEpochText();
    if (*text != '\0' && !JDF::sourceDateEpochSeconds(text)) {
        std::cerr << "jdfencode: SOURCE_DATE_EPOCH is not a number of seconds from 1970 to the end "
                     "of 9999; the current time is used\n";
    }
}

// std::cout's buffer: a block written to standard output's descriptor when it is full and on
// every flush. Once a write has failed, nothing more is written and the stream fails.
class StandardOutput::Buffer final : public std::streambuf {
public:
    Buffer() : block_(kBlockSize) { setp(block_.data(), block_.data() + block_.size()); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    // Writes what the block holds and empties it.
    bool drain()
    {
        std::size_t const size = static_cast<std::size_t>(pptr() - pbase());
        setp(block_.data(), block_.data() + block_.size());
        int error = 0;
        if (error_ == 0 && !writeAll(STDOUT_FILENO, block_.data(), size, error)) error_ = error;
        return error_ == 0;
    }

    std::vector<char> block_;
    int error_ = 0;
};

StandardOutput::StandardOutput()
    : buffer_(std::make_unique<Buffer>()), previous_(std::cout.rdbuf(buffer_.get()))
{
}

StandardOutput::~StandardOutput()
{
    std::cout.flush();
    std::cout.rdbuf(previous_);
}

int StandardOutput::finish()
{
    std::cout.flush();
    return buffer_->error();
}

OutputFile::OutputFile(std::string path, std::initializer_list<std::string> inputs)
    : path_(std::move(path))
{
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat existing {};
    bool const exists = ::stat(path_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(systemError(EISDIR));
    if (exists && S_ISREG(existing.st_mode)) {
        std::string const input = sameFileAsInput(existing, inputs);
        if (!input.empty()) {
            throw ToolError(kExitUsage, "cannot write " + path_ + ": it is the same file as " +
                                            input + ", which it would replace");
        }
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device, pipe or socket (/dev/null, a FIFO) is written as it is: it holds no file
        // that could be kept, and renaming over it would replace it.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) fail(systemError(errno));
        ownsFd_ = true;
        return;
    }
    // Through a symbolic link the file it names is replaced, not the link.
    target_ = path_;
    std::error_code error;
    if (exists && std::filesystem::is_symlink(std::filesystem::symlink_status(path_, error))) {
        target_ = std::filesystem::canonical(path_, error).string();
        if (error) fail(error.message());
    }

    std::string::size_type slash = target_.find_last_of('/');
    std::string const dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string const base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") fail("not a file name");
    std::vector<char> name(dir.begin(), dir.end());
    std::string const pattern = "." + base + ".XXXXXX";
    name.insert(name.end(), pattern.begin(), pattern.end());
    name.push_back('\0');
    int made = 0;  // errno of mkstemp
    {
        CleanupSignalsHeld const held;
        fd_ = ::mkstemp(name.data());
        made = errno;
        if (fd_ >= 0) {
            temporary_ = name.data();
            registerTemporary(temporary_.c_str());
        }
    }
    if (fd_ < 0) fail(systemError(made));
    ownsFd_ = true;
    // The new file gets the mode of the one it replaces, or the mode a new file gets.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t const mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

OutputFile::~OutputFile()
{
    if (!committed_) discard();
}

void OutputFile::discard()
{
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        unregisterTemporary(temporary_.c_str());
    }
    temporary_.clear();
}

void OutputFile::fail(std::string const& reason)
{
    discard();
    std::string const target = path_ == "-" ? std::string("standard output") : path_;
    throw ToolError(kExitFailed, "cannot write " + target + ": " + reason);
}

void OutputFile::write(char const* data, std::size_t size)
{
    int error = 0;
    if (!writeAll(fd_, data, size, error)) fail(systemError(error));
}

void OutputFile::commit()
{
    if (!temporary_.empty() && ::fsync(fd_) != 0) fail(systemError(errno));
    if (ownsFd_) {
        int const fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(systemError(errno));
    }
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(systemError(errno));
        unregisterTemporary(temporary_.c_str());
        temporary_.clear();
    }
    committed_ = true;
}

}  // namespace tools
}  // namespace vyr
