#include "ToolIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string systemError(int error) { return std::strerror(error); }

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

}  // namespace

std::string readInput(std::string const& path, std::size_t maxBytes, char const* what)
{
    bool const standardInput = path == "-";
    std::string const source = standardInput ? std::string("standard input") : path;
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

std::string encodeTicketText(std::string&& text, EncodeOptions const& options)
{
    iface::ticketsettingsi::TicketSettings settings;
    try {
        settings = readTicketJson(text);
    } catch (TicketJsonError const& e) {
        throw ToolError(kExitUsage, std::string("invalid ticket: ") + e.what());
    }
    std::string().swap(text);  // the ticket text is not needed while the job is encoded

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

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        return;
    }
    std::string::size_type slash = path_.find_last_of('/');
    std::string const dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    std::string const base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") fail("not a file name");
    struct stat target {};
    bool const exists = ::stat(path_.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) fail(systemError(EISDIR));

    std::vector<char> name(dir.begin(), dir.end());
    std::string const pattern = "." + base + ".XXXXXX";
    name.insert(name.end(), pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) fail(systemError(errno));
    temporary_ = name.data();
    // The new file gets the mode of the one it replaces, or the mode a new file gets.
    mode_t mode = 0;
    if (exists) {
        mode = target.st_mode & 07777;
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
    if (temporary_.empty()) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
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
    if (temporary_.empty()) {
        committed_ = true;
        return;
    }
    if (::fsync(fd_) != 0) fail(systemError(errno));
    int const fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(systemError(errno));
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(systemError(errno));
    temporary_.clear();
    committed_ = true;
}

}  // namespace tools
}  // namespace vyr
