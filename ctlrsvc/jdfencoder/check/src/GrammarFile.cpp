#include "GrammarFile.h"
#include "jdfcheck/CheckTesting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include <xercesc/framework/BinOutputStream.hpp>
#include <xercesc/util/BinMemInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XercesVersion.hpp>
#include <xxhash.h>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

namespace fs = std::filesystem;

// The file format's first line, with its version: raised when the layout of the header or of
// what follows changes (files of another format are not read). The key covers it too.
constexpr char kMagic[] = "jdfencoder grammar 5\n";

#define JDFCHECK_STRING(x) #x
#define JDFCHECK_STRINGIFY(x) JDFCHECK_STRING(x)
// What a serialised grammar depends on besides the schema: Xerces and the machine.
constexpr char kBuild[] = "xerces-" XERCES_FULLVERSIONDOT "-level" JDFCHECK_STRINGIFY(
    XERCES_GRAMMAR_SERIALIZATION_LEVEL);
#undef JDFCHECK_STRINGIFY
#undef JDFCHECK_STRING

// XXH3-128 of what is added, as 32 hexadecimal digits. A key and a checksum, not a defence
// against someone who can write the cache.
class Digest {
public:
    Digest() : state_(XXH3_createState())
    {
        if (state_ == nullptr || XXH3_128bits_reset(state_.get()) == XXH_ERROR)
            throw std::bad_alloc();
    }
    void add(char const* data, std::size_t size) { XXH3_128bits_update(state_.get(), data, size); }
    void add(std::string_view text)  // with its end, so that texts side by side stay apart
    {
        add(text.data(), text.size());
        add("", 1);
    }
    std::string hex() const
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_.get()));
        std::string text;
        for (unsigned char const byte : canonical.digest) {
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 15];
        }
        return text;
    }

private:
    struct FreeState {
        void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
    };
    std::unique_ptr<XXH3_state_t, FreeState> state_;
};

std::string machine()
{
    std::uint16_t const probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return std::string(first == 1 ? "le" : "be") + std::to_string(sizeof(void*) * 8);
}

// Collects what Xerces writes.
class StringOutput : public xml::BinOutputStream {
public:
    XMLFilePos curPos() const override { return bytes.size(); }
    void writeBytes(XMLByte const* const toGo, XMLSize_t const maxToWrite) override
    {
        bytes.append(reinterpret_cast<char const*>(toGo), maxToWrite);
    }
    std::string bytes;
};

// "name value\n" at the start of text, from at; moves at past it.
bool headerLine(std::string_view text, std::size_t& at, char const* name, std::string& value)
{
    std::size_t const end = text.find('\n', at);
    std::string const prefix = std::string(name) + ' ';
    if (end == std::string::npos || text.compare(at, prefix.size(), prefix) != 0) return false;
    value = text.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
    return true;
}

// A file open for reading, closed with it. Opened without waiting, so that a FIFO or a device
// where a file is expected does not hold the process up: what was opened is looked at
// (fstat) before it is read.
class OpenFile {
public:
    explicit OpenFile(fs::path const& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
    }
    OpenFile(OpenFile const&) = delete;
    OpenFile& operator=(OpenFile const&) = delete;
    ~OpenFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads from fd into buffer until it is full or the file ends; n is what was read. False when
// reading fails.
bool readUpTo(int fd, char* buffer, std::size_t size, std::size_t& n)
{
    n = 0;
    while (n < size) {
        ssize_t const got = ::read(fd, buffer + n, size - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        n += static_cast<std::size_t>(got);
    }
    return true;
}

// The bytes of a regular file of at most maxBytes, read with one read into huge pages that are
// not filled first.
class FileBytes {
public:
    FileBytes(fs::path const& path, std::uint64_t maxBytes)
    {
        OpenFile const file(path);
        struct stat status {};
        if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0) {
            problem_ = "cannot be read";
            return;
        }
        if (!S_ISREG(status.st_mode)) {
            problem_ = "is not a regular file";
            return;
        }
        if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
            problem_ = "is larger than a grammar of this schema can be (" +
                       std::to_string(status.st_size) + " bytes)";
            return;
        }
        std::size_t const size = static_cast<std::size_t>(status.st_size);
        // One byte more, so that a file that grew since is seen as such.
        std::size_t capacity = size + 1;
        data_ = hugePages(capacity);
        if (data_ == nullptr) throw std::bad_alloc();
        if (!readUpTo(file.fd(), data_.get(), size + 1, size_) || size_ != size)
            problem_ = "cannot be read";
    }
    // What kept the file from being read; "" when it was.
    std::string const& problem() const { return problem_; }
    std::string_view bytes() const { return {data_.get(), size_}; }

private:
    HugePages data_;
    std::size_t size_ = 0;
    std::string problem_;
};

// Adds a file's size and bytes to a digest, read in pieces (the schema files are megabytes,
// which need no memory of their own), and its size to total; false when the file cannot be read
// whole.
bool addFile(Digest& digest, fs::path const& path, std::uint64_t& total)
{
    OpenFile const file(path);
    struct stat status {};
    if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::size_t const size = static_cast<std::size_t>(status.st_size);
    total += size;
    digest.add(std::to_string(size));
    std::vector<char> piece(std::size_t(64) << 10);
    std::size_t read = 0;
    bool ok = true;
    for (std::size_t n = piece.size(); ok && n == piece.size();) {
        ok = readUpTo(file.fd(), piece.data(), piece.size(), n);
        digest.add(piece.data(), n);
        read += n;
    }
    return ok && read == size;
}

// A grammar is its schema's content as Xerces' objects, a few times the bytes of the schema's
// files (their text less the annotations, which are left out), besides what every grammar holds
// (the built-in types); a file far larger than that is no grammar of the schema.
constexpr std::uint64_t kGrammarBytesPerSchemaByte = 32;
constexpr std::uint64_t kGrammarBaseBytes = std::uint64_t(1) << 20;

// The checksum of a grammar file: of all its bytes but the checksum line, which comes between
// the header's other lines (head) and the body.
std::string checksumOf(std::string_view head, std::string_view body)
{
    Digest digest;
    digest.add(head.data(), head.size());
    digest.add(body.data(), body.size());
    return digest.hex();
}

// The name of a temporary file of a grammar file being written: NAME.grammar.XXXXXX (mkstemp's
// letters and digits).
bool isGrammarTemporary(std::string_view name)
{
    constexpr std::string_view kInfix = ".grammar.";
    constexpr std::size_t kLetters = 6;
    if (name.size() <= kInfix.size() + kLetters ||
        name.substr(name.size() - kLetters - kInfix.size(), kInfix.size()) != kInfix)
        return false;
    return std::all_of(name.end() - kLetters, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// A temporary file of a grammar that nothing has written to for this long was left by a writer
// that was killed (or by a checker that wrote named temporary files only).
constexpr auto kAbandoned = std::chrono::hours(1);

// Removes the abandoned temporary files of grammars from a folder.
void removeAbandonedTemporaries(fs::path const& folder)
{
    std::error_code error;
    auto const now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (!isGrammarTemporary(it->path().filename().string()) || !it->is_regular_file(ignored))
            continue;
        fs::file_time_type const written = it->last_write_time(ignored);
        if (!ignored && now - written > kAbandoned) fs::remove(it->path(), ignored);
    }
}

thread_local void (*gWriteHook)() = nullptr;

// True, once the tests' hook (if any) has run.
bool partWritten()
{
    if (gWriteHook != nullptr) gWriteHook();
    return true;
}

bool writeAll(int fd, std::string const& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t const n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Gives the unnamed file open as fd (O_TMPFILE) the name file. A file already there (one that
// was not used, or another writer's) makes way; another writer's that comes in between is kept,
// a whole grammar of the same key.
bool linkInPlace(int fd, fs::path const& file)
{
    std::string const self = "/proc/self/fd/" + std::to_string(fd);
    auto const named = [&] {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (named()) return true;
    if (errno != EEXIST || (::unlink(file.c_str()) != 0 && errno != ENOENT)) return false;
    return named() || errno == EEXIST;
}

// Writes header and body into file, whole or not at all (see writeGrammar); the folder exists.
bool writeWhole(fs::path const& file, std::string const& header, std::string const& body,
                std::string& why)
{
    fs::path const folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    removeAbandonedTemporaries(folder);
    std::string temporary;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        temporary = file.string() + ".XXXXXX";
        fd = ::mkstemp(temporary.data());
    }
    if (fd < 0) {
        why = folder.string() + " cannot be written: " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, header) && partWritten() && writeAll(fd, body) &&
              ::fchmod(fd, 0644) == 0 && (!temporary.empty() || linkInPlace(fd, file));
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !temporary.empty() && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        why = file.string() + " cannot be written: " + std::strerror(error);
        if (!temporary.empty()) ::unlink(temporary.c_str());
    }
    return ok;
}

std::string keyBuild(std::string const& key)
{
    std::size_t const colon = key.find(':');
    return colon == std::string::npos ? std::string() : key.substr(colon + 1);
}

}  // namespace

bool readFile(fs::path const& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff const size = in.tellg();
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), size)) && in.peek() == EOF;
}

bool isGrammarFile(std::string const& name)
{
    constexpr std::string_view kExtension = ".grammar";
    return (name.size() > kExtension.size() &&
            std::string_view(name).substr(name.size() - kExtension.size()) == kExtension) ||
           isGrammarTemporary(name);
}

GrammarKey grammarKey(fs::path const& directory, std::string_view loading)
{
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        if (!isGrammarFile(it->path().filename().string()) && it->is_regular_file(error))
            files.push_back(it->path());
    }
    if (error) return {};
    std::sort(files.begin(), files.end());
    Digest digest;
    digest.add(kMagic);
    digest.add(std::to_string(loading.size()));
    digest.add(loading.data(), loading.size());
    std::uint64_t schemaBytes = 0;
    for (fs::path const& file : files) {
        digest.add(file.filename().string());
        if (!addFile(digest, file, schemaBytes)) return {};
    }
    return {digest.hex() + ":" + kBuild + "-" + machine(),
            kGrammarBaseBytes + kGrammarBytesPerSchemaByte * schemaBytes};
}

fs::path userGrammarFile(std::string const& key)
{
    fs::path base;
    char const* cache = std::getenv("XDG_CACHE_HOME");
    char const* home = std::getenv("HOME");
    if (cache != nullptr && cache[0] == '/') {
        base = cache;
    } else if (home != nullptr && home[0] == '/') {
        base = fs::path(home) / ".cache";
    } else {
        return {};
    }
    std::string name = key;
    std::replace(name.begin(), name.end(), ':', '-');
    return base / "jdfencoder" / "grammar" / (name + ".grammar");
}

CachedGrammar readGrammar(fs::path const& file, GrammarKey const& key, std::string& why)
{
    CachedGrammar cached;
    std::error_code error;
    if (!fs::exists(file, error)) {
        why = "no " + file.string();
        return cached;
    }
    FileBytes const bytes(file, key.maxFileBytes);
    std::string_view const text = bytes.bytes();
    if (!bytes.problem().empty()) {
        why = file.string() + " " + bytes.problem();
        return cached;
    }
    std::size_t at = std::strlen(kMagic);
    std::string fileKey, historyLength, length, checksum;
    bool const head = text.compare(0, at, kMagic) == 0 && headerLine(text, at, "key", fileKey) &&
                      headerLine(text, at, "version", cached.schemaVersion) &&
                      headerLine(text, at, "history", historyLength) &&
                      headerLine(text, at, "length", length);
    std::size_t const headEnd = at;
    if (!head || !headerLine(text, at, "checksum", checksum)) {
        why = file.string() + " is not a grammar file of this checker";
        return cached;
    }
    if (fileKey != key.text) {
        why = file.string() + (keyBuild(fileKey) != keyBuild(key.text)
                                   ? " was made by another Xerces or machine (" +
                                         keyBuild(fileKey) + ")"
                                   : " was made from other schema files or mends (stale)");
        return cached;
    }
    if (length != std::to_string(text.size() - at)) {
        why = file.string() + " is truncated or too long (" + std::to_string(text.size() - at) +
              " bytes of grammar instead of " + length + ")";
        return cached;
    }
    // The key above is this schema's only if the header is as it was written.
    if (checksum != checksumOf(text.substr(0, headEnd), text.substr(at))) {
        why = file.string() + " is corrupt (its checksum does not match)";
        return cached;
    }
    std::size_t const history = std::strtoull(historyLength.c_str(), nullptr, 10);
    if (historyLength != std::to_string(history) || history > text.size() - at) {
        why = file.string() + " is corrupt (its version history is longer than the file)";
        return cached;
    }
    cached.history = std::string(text.substr(at, history));
    at += history;
    auto pool = std::make_unique<GrammarPool>();
    try {
        xml::BinMemInputStream in(reinterpret_cast<XMLByte const*>(text.data() + at),
                                  text.size() - at, xml::BinMemInputStream::BufOpt_Reference);
        pool->readLocked(in);
    } catch (xml::OutOfMemoryException const&) {
        throw std::bad_alloc();
    } catch (xml::XMLException const&) {
        why = file.string() + " cannot be read back by this Xerces";
        return cached;
    }
    cached.pool = std::move(pool);
    return cached;
}

bool writeGrammar(xml::XMLGrammarPool& pool, std::string const& schemaVersion,
                  std::string const& history, fs::path const& file, GrammarKey const& key,
                  std::string& why)
{
    StringOutput grammar;
    try {
        pool.serializeGrammars(&grammar);
    } catch (xml::OutOfMemoryException const&) {
        throw std::bad_alloc();
    } catch (xml::XMLException const&) {
        why = "the grammar cannot be serialised";
        return false;
    }
    std::string const body = history + grammar.bytes;
    std::string const head = std::string(kMagic) + "key " + key.text + "\nversion " +
                             schemaVersion + "\nhistory " + std::to_string(history.size()) +
                             "\nlength " + std::to_string(body.size()) + "\n";
    std::string const header = head + "checksum " + checksumOf(head, body) + "\n";
    if (header.size() + body.size() > key.maxFileBytes) {
        // It would never be read.
        why = "the grammar (" + std::to_string(header.size() + body.size()) +
              " bytes) is larger than a grammar of its schema can be";
        return false;
    }
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    return writeWhole(file, header, body, why);
}

}  // namespace detail

namespace testing {

void setGrammarWriteHook(void (*hook)()) { detail::gWriteHook = hook; }

}  // namespace testing
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
