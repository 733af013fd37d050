// MIME packages of a job (RFC 2387 multipart/related): the JDF ticket as the root part and the
// print file that its layout element names by a cid: URL; optionally a JMF SubmitQueueEntry
// command in front as the root, for a device's JMF endpoint. A package is produced block by
// block, so that a print file of any size passes through in constant memory:
//
//   FileSource document("job.pdf");
//   Package package(std::move(jdf), document, PackageOptions{});
//   if (!package.writeTo(sink)) report(package.problem());   // or read(buffer, size) until 0
//
// What fails on the library's side is a value with its reason, never an exception: a document
// reference or a source says it in problem, a package in problem() (the same idiom as the JMF
// client's outcomes). Nothing here throws but std::bad_alloc and what the caller's own Source or
// Sink throws, which is thrown on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jdfpackage/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

// The bytes of a part, read in blocks.
class JDFPACKAGE_API Source {
public:
    virtual ~Source() = default;
    // Up to size bytes into buffer; 0 at the end, and once reading has failed.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The number of bytes it gives in all, when that is known beforehand.
    virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
    // Why reading failed, in one line; "" while it has not. A package whose source gave 0 with
    // a problem fails with it.
    virtual std::string problem() const { return std::string(); }
};

// A file, read block by block from its start (never whole). A regular file has a size; it must
// keep that size while it is read.
class JDFPACKAGE_API FileSource final : public Source {
public:
    // A file that cannot be opened or is a directory has its problem at once and gives no byte.
    explicit FileSource(std::string path);
    ~FileSource() override;
    FileSource(FileSource const&) = delete;
    FileSource& operator=(FileSource const&) = delete;

    std::size_t read(char* buffer, std::size_t size) override;
    std::optional<std::uint64_t> size() const override { return size_; }
    std::string problem() const override { return problem_; }

private:
    std::string path_;
    int fd_ = -1;
    std::optional<std::uint64_t> size_;
    std::uint64_t consumed_ = 0;
    std::string problem_;
};

// A text held in memory (a part made in memory, such as the JDF and JMF parts). Its memory goes
// once it has been read to its end.
class JDFPACKAGE_API TextSource final : public Source {
public:
    explicit TextSource(std::string text);
    std::size_t read(char* buffer, std::size_t size) override;
    std::optional<std::uint64_t> size() const override { return size_; }

private:
    std::string text_;
    std::size_t position_ = 0;
    std::uint64_t size_ = text_.size();
};

// Where a package goes, block by block. What it throws when it cannot take them ends the writing
// and is thrown on.
class JDFPACKAGE_API Sink {
public:
    virtual ~Sink() = default;
    virtual void write(char const* data, std::size_t size) = 0;
};

// A package written into a text in memory.
class JDFPACKAGE_API TextSink final : public Sink {
public:
    void write(char const* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

enum class TransferEncoding {
    Binary,  // every part as it is (Content-Transfer-Encoding: binary)
    Base64,  // every part in base64, lines of 76 characters: for channels that carry 7 bits
};

// The FileSpec of the ticket's layout element, read back from the ticket.
struct DocumentReference {
    std::string url;        // the cid: URL
    std::string contentId;  // the Content-ID that it names (decoded, without angle brackets)
    std::string mimeType;   // its MimeType, "" when it has none
    // Why the ticket has no usable reference, in one line (the other members are then empty):
    // the text is not a JDF document, has no layout element with a FileSpec, or the FileSpec's
    // URL is not a cid: URL naming a usable Content-ID. "" for a reference read.
    std::string problem;
};

JDFPACKAGE_API DocumentReference readDocumentReference(std::string const& jdf);

struct PackageOptions {
    TransferEncoding encoding = TransferEncoding::Binary;
    // A JMF SubmitQueueEntry command as the root part, whose QueueSubmissionParams URL names
    // the JDF part; SenderID is the JMF's sender.
    bool submitMessage = false;
    std::string senderId = "jdfencoder";
    // The multipart boundary; empty for a random one (which is what a caller wants; tests
    // give their own).
    std::string boundary;
};

// Media types of the parts.
constexpr char const* kJdfMediaType = "application/vnd.cip4-jdf+xml";
constexpr char const* kJmfMediaType = "application/vnd.cip4-jmf+xml";

class JDFPACKAGE_API Package {
public:
    // Reads the document reference from the ticket and the first block of the document (its
    // media type follows the FileSpec's MimeType, else its first bytes). The document source
    // must outlive the package. A package that cannot be made has its problem at once.
    Package(std::string jdf, Source& document, PackageOptions const& options);
    ~Package();
    Package(Package const&) = delete;
    Package& operator=(Package const&) = delete;

    // The package's Content-Type with its boundary, type and start parameters, as in its own
    // header (and for an HTTP header).
    std::string const& contentType() const;
    // The ID of the JMF command, "" without one.
    std::string const& commandId() const;
    // The Content-ID of the root part (without angle brackets).
    std::string const& rootContentId() const;
    // The size of the whole package, when the document's size is known.
    std::optional<std::uint64_t> size() const;

    // The next bytes of the package, up to size; 0 once it is complete, and once it has failed
    // (a package that cannot be made, a document that cannot be read or changes its size while
    // it is read, a part that holds the boundary): problem() then says why.
    std::size_t read(char* buffer, std::size_t size);
    // Writes the rest of the package to the sink; false when the package failed.
    bool writeTo(Sink& sink);
    // true once every byte has been read.
    bool complete() const;
    // Why the package failed, in one line; "" while it has not.
    std::string const& problem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPACKAGE_API
