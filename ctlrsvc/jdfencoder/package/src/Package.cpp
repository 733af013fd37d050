// The package writer: the parts as a sequence of header texts and bodies, produced block by
// block. Only one block of a body is held at a time.
//
// The boundary is "jdfpackage." and 128 random bits in hex. It cannot occur in a base64 body
// (a "." is not of the base64 alphabet); in a binary body it occurs by chance with a
// probability of about 2^-128 per position, and every body is scanned for it as it streams
// through, so that a package that would be misread is never completed: the read fails instead.
#include "jdfpackage/Package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Headers.h"
#include "Jmf.h"
#include "PackageError.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

using namespace detail;

// Bodies are read in blocks of this size: whole base64 lines of 57 bytes (76 characters).
constexpr std::size_t kBase64LineBytes = 57;
constexpr std::size_t kBase64LineChars = 76;
constexpr std::size_t kBlockSize = kBase64LineBytes * 1150;

constexpr char const* kBoundaryPrefix = "jdfpackage.";
// The domain of the Content-IDs that the package gives its JDF and JMF parts.
constexpr char const* kContentIdDomain = "jdfencoder.invalid";
constexpr std::size_t kRandomBytes = 16;

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct SniffedType {
    char const* prefix;  // the first bytes of a document
    char const* mediaType;
};
constexpr SniffedType kSniffedTypes[] = {
    {"%PDF-", "application/pdf"},
    {"%!PS", "application/postscript"},
};
constexpr char const* kUnknownMediaType = "application/octet-stream";

std::string newContentId(char const* kind)
{
    return std::string(kind) + "." + randomHex(kRandomBytes) + "@" + kContentIdDomain;
}

// Reads until the buffer is full or the source ends; throws PackageError with the source's
// problem when it has failed.
std::size_t fill(Source& source, char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        std::size_t const n = source.read(buffer + filled, size - filled);
        if (n == 0) break;
        filled += n;
    }
    if (filled < size) {
        std::string problem = source.problem();
        if (!problem.empty()) throw PackageError(std::move(problem));
    }
    return filled;
}

// Lines of base64 separated by CRLF: one call per block, the block a whole number of lines
// unless it is the last.
void appendBase64(std::string& out, unsigned char const* data, std::size_t size, bool& firstLine)
{
    for (std::size_t line = 0; line < size; line += kBase64LineBytes) {
        if (!firstLine) out += "\r\n";
        firstLine = false;
        std::size_t const end = std::min(size, line + kBase64LineBytes);
        for (std::size_t i = line; i < end; i += 3) {
            unsigned const b0 = data[i];
            unsigned const b1 = i + 1 < end ? data[i + 1] : 0;
            unsigned const b2 = i + 2 < end ? data[i + 2] : 0;
            out += kBase64Alphabet[b0 >> 2];
            out += kBase64Alphabet[((b0 & 0x3) << 4) | (b1 >> 4)];
            out += i + 1 < end ? kBase64Alphabet[((b1 & 0xf) << 2) | (b2 >> 6)] : '=';
            out += i + 2 < end ? kBase64Alphabet[b2 & 0x3f] : '=';
        }
    }
}

std::uint64_t base64Size(std::uint64_t bytes)
{
    std::uint64_t const chars = (bytes + 2) / 3 * 4;
    std::uint64_t const lines = (chars + kBase64LineChars - 1) / kBase64LineChars;
    return chars + (lines > 0 ? 2 * (lines - 1) : 0);
}

// A source whose first block is read at once, so that its first bytes can be looked at.
class PrefetchedSource final : public Source {
public:
    explicit PrefetchedSource(Source& source) : source_(source), first_(kBlockSize)
    {
        first_.resize(fill(source_, first_.data(), first_.size()));
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        if (position_ < first_.size()) {
            std::size_t const n = std::min(size, first_.size() - position_);
            std::memcpy(buffer, first_.data() + position_, n);
            position_ += n;
            if (position_ == first_.size()) {
                std::vector<char>().swap(first_);
                position_ = 0;
            }
            return n;
        }
        return source_.read(buffer, size);
    }
    std::optional<std::uint64_t> size() const override { return source_.size(); }
    std::string problem() const override { return source_.problem(); }

    bool startsWith(char const* prefix) const
    {
        std::size_t const n = std::strlen(prefix);
        return first_.size() >= n && std::memcmp(first_.data(), prefix, n) == 0;
    }

private:
    Source& source_;
    std::vector<char> first_;
    std::size_t position_ = 0;
};

std::string sniffedMediaType(PrefetchedSource const& document)
{
    for (SniffedType const& row : kSniffedTypes) {
        if (document.startsWith(row.prefix)) return row.mediaType;
    }
    return kUnknownMediaType;
}

// true when the needle occurs in the chunk or across its start and the tail (the last bytes of
// the chunks before); keeps the tail up to date.
bool occursAcross(std::string& tail, std::string const& chunk, std::string const& needle)
{
    std::size_t const keep = needle.size() - 1;
    std::string probe = tail;
    probe.append(chunk, 0, std::min(chunk.size(), keep));
    if (probe.find(needle) != std::string::npos || chunk.find(needle) != std::string::npos) {
        return true;
    }
    if (chunk.size() >= keep) {
        tail.assign(chunk, chunk.size() - keep, keep);
    } else {
        tail += chunk;
        if (tail.size() > keep) tail.erase(0, tail.size() - keep);
    }
    return false;
}

}  // namespace

// ---- TextSource ----

TextSource::TextSource(std::string text) : text_(std::move(text)) {}

std::size_t TextSource::read(char* buffer, std::size_t size)
{
    std::size_t const n = std::min(size, text_.size() - position_);
    std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    if (position_ == text_.size()) {
        std::string().swap(text_);  // read once: the memory goes at once
        position_ = 0;
    }
    return n;
}

// ---- FileSource ----

FileSource::FileSource(std::string path) : path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        problem_ = "cannot read " + path_ + ": " + std::strerror(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        int const error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd_);
        fd_ = -1;
        problem_ = "cannot read " + path_ + ": " + std::strerror(error);
        return;
    }
    if (S_ISREG(info.st_mode)) {
        size_ = static_cast<std::uint64_t>(info.st_size);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

FileSource::~FileSource()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileSource::read(char* buffer, std::size_t size)
{
    if (!problem_.empty()) return 0;
    for (;;) {
        ssize_t const n = ::read(fd_, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem_ = "cannot read " + path_ + ": " + std::strerror(errno);
            return 0;
        }
        consumed_ += static_cast<std::uint64_t>(n);
        bool const changed = size_ && (consumed_ > *size_ || (n == 0 && consumed_ != *size_));
        if (changed) {
            problem_ = path_ + " changed its size while it was read";
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
}

// ---- Package ----

struct Package::Impl {
    // A header text, or a body.
    struct Segment {
        std::string text;
        Source* body = nullptr;
    };

    TransferEncoding encoding = TransferEncoding::Binary;
    std::string contentType;
    std::string commandId;
    std::string rootContentId;
    std::string delimiter;  // "--" and the boundary
    std::optional<std::uint64_t> size;

    std::unique_ptr<TextSource> message;  // the JMF part
    std::unique_ptr<TextSource> ticket;   // the JDF part
    std::unique_ptr<PrefetchedSource> document;
    std::vector<Segment> segments;
    std::size_t current = 0;  // the segment being read

    // The bytes produced and not yet read.
    std::string out;
    std::size_t outPosition = 0;
    // State of the body being read.
    std::vector<char> block = std::vector<char>(kBlockSize);
    bool firstLine = true;
    std::string tail;
    bool failed = false;
    std::string problem;  // of a package that failed on the library's side

    // Reads the reference and lays out the parts; throws PackageError.
    void make(std::string jdf, Source& document, PackageOptions const& options);

    void addPart(std::string const& mediaType, std::string const& contentId, Source& body)
    {
        std::string headers = segments.empty() ? std::string() : "\r\n";
        headers += delimiter + "\r\n";
        appendHeader(headers, "Content-Type", mediaType);
        appendHeader(headers, "Content-ID", "<" + contentId + ">");
        appendHeader(headers, "Content-Transfer-Encoding",
                     encoding == TransferEncoding::Base64 ? "base64" : "binary");
        headers += "\r\n";
        segments.push_back({std::move(headers), nullptr});
        segments.push_back({std::string(), &body});
    }

    // The next bytes into out; false at the end of the package.
    bool produce()
    {
        out.clear();
        outPosition = 0;
        while (current < segments.size()) {
            Segment& segment = segments[current];
            if (segment.body == nullptr) {
                out.swap(segment.text);
                ++current;
                if (!out.empty()) return true;
                continue;
            }
            std::size_t const n = fill(*segment.body, block.data(), block.size());
            if (n == 0) {
                ++current;
                firstLine = true;
                tail.clear();
                continue;
            }
            if (encoding == TransferEncoding::Base64) {
                auto const* bytes = reinterpret_cast<unsigned char const*>(block.data());
                appendBase64(out, bytes, n, firstLine);
            } else {
                out.assign(block.data(), n);
            }
            if (occursAcross(tail, out, delimiter)) {
                throw PackageError("a part of the package holds its boundary");
            }
            return true;
        }
        return false;
    }
};

Package::Package(std::string jdf, Source& document, PackageOptions const& options)
    : impl_(std::make_unique<Impl>())
{
    try {
        impl_->make(std::move(jdf), document, options);
    } catch (PackageError const& e) {
        impl_->segments.clear();
        impl_->failed = true;
        impl_->problem = e.what();
    }
}

void Package::Impl::make(std::string jdf, Source& document, PackageOptions const& options)
{
    Impl& p = *this;
    DocumentReference const reference = readDocumentReference(jdf);
    if (!reference.problem.empty()) throw PackageError(reference.problem);
    std::string const boundary =
        options.boundary.empty() ? kBoundaryPrefix + randomHex(kRandomBytes) : options.boundary;
    if (!isBoundary(boundary)) throw PackageError("\"" + boundary + "\" is not a MIME boundary");
    p.encoding = options.encoding;
    p.delimiter = "--" + boundary;
    p.document = std::make_unique<PrefetchedSource>(document);
    p.ticket = std::make_unique<TextSource>(std::move(jdf));

    std::string const ticketId = newContentId("ticket");
    if (options.submitMessage) {
        p.commandId = "sqe_" + randomHex(kRandomBytes / 2);
        p.rootContentId = newContentId("message");
        p.message = std::make_unique<TextSource>(
            submitQueueEntryMessage(options.senderId, p.commandId, kCidScheme + ticketId));
    } else {
        p.rootContentId = ticketId;
    }
    char const* const rootType = options.submitMessage ? kJmfMediaType : kJdfMediaType;
    p.contentType = "multipart/related";
    appendParameter(p.contentType, "boundary", boundary);
    appendParameter(p.contentType, "type", rootType);
    appendParameter(p.contentType, "start", "<" + p.rootContentId + ">");

    std::string top;
    appendHeader(top, "MIME-Version", "1.0");
    appendHeader(top, "Content-Type", p.contentType);
    top += "\r\n";
    p.segments.push_back({std::move(top), nullptr});
    if (p.message) p.addPart(kJmfMediaType, p.rootContentId, *p.message);
    p.addPart(kJdfMediaType, ticketId, *p.ticket);
    p.addPart(reference.mimeType.empty() ? sniffedMediaType(*p.document) : reference.mimeType,
              reference.contentId, *p.document);
    p.segments.push_back({"\r\n" + p.delimiter + "--\r\n", nullptr});

    std::uint64_t total = 0;
    for (Impl::Segment const& segment : p.segments) {
        if (segment.body == nullptr) {
            total += segment.text.size();
            continue;
        }
        std::optional<std::uint64_t> const bytes = segment.body->size();
        if (!bytes) return;
        total += p.encoding == TransferEncoding::Base64 ? base64Size(*bytes) : *bytes;
    }
    p.size = total;
}

Package::~Package() = default;

std::string const& Package::contentType() const { return impl_->contentType; }
std::string const& Package::commandId() const { return impl_->commandId; }
std::string const& Package::rootContentId() const { return impl_->rootContentId; }
std::optional<std::uint64_t> Package::size() const { return impl_->size; }

std::string const& Package::problem() const { return impl_->problem; }

bool Package::complete() const
{
    return !impl_->failed && impl_->current == impl_->segments.size() &&
           impl_->outPosition == impl_->out.size();
}

std::size_t Package::read(char* buffer, std::size_t size)
{
    Impl& p = *impl_;
    if (p.failed) {
        if (p.problem.empty()) p.problem = "the package failed before";
        return 0;
    }
    std::size_t written = 0;
    try {
        while (written < size) {
            if (p.outPosition == p.out.size() && !p.produce()) break;
            std::size_t const n = std::min(size - written, p.out.size() - p.outPosition);
            std::memcpy(buffer + written, p.out.data() + p.outPosition, n);
            p.outPosition += n;
            written += n;
        }
    } catch (PackageError const& e) {
        p.failed = true;
        p.problem = e.what();
        return 0;
    } catch (...) {
        p.failed = true;  // what the caller's source threw
        throw;
    }
    return written;
}

bool Package::writeTo(Sink& sink)
{
    std::vector<char> buffer(kBlockSize);
    while (std::size_t const n = read(buffer.data(), buffer.size())) sink.write(buffer.data(), n);
    return complete();
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
