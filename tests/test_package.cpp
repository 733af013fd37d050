// Job packages: the packaging library and jdfencode --package, --jmf and --submit. Every package
// is read back with Python's email package (tests/mime_package.py), as a device reads it;
// submissions go to a test device on 127.0.0.1 that the tests start and stop themselves.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "jdfpackage/Package.h"
#include "jdfpackage/Submit.h"

namespace fs = std::filesystem;
namespace pkg = vyr::ctlrsvc::jdfpackage;
using testsupport::ToolRunner;

namespace {

// What the device and the tool need to talk only to 127.0.0.1, whatever proxies are set.
constexpr char const* kNoProxy = "no_proxy='*' NO_PROXY='*'";
// Begins with "cid:"; expectSoundPackage skips these four characters to get the bare Content-ID.
constexpr char const* kDocumentCid = JDFENC_DOCUMENT_CID_URL;

// Nothing inside the text is escaped, so it must not hold a single quote.
std::string shellQuoted(std::string const& text) { return "'" + text + "'"; }

// Bytes of every value, line breaks of every kind and "--" runs, as a print file may hold.
std::string binaryDocument(std::size_t size, char const* prefix = "%PDF-1.7\n")
{
    // The prefix counts towards the size: binaryDocument(1) is just "%", and binaryDocument(0) is
    // empty.
    std::string text = prefix;
    // Seeded with the size, so that the same size and prefix give the same bytes in every run and
    // a failure can be repeated.
    std::mt19937 random(static_cast<unsigned>(size));
    while (text.size() < size) {
        // Half of the draws (3, 4 and 5) append an arbitrary byte, the other half a line break, so
        // breaks are far more frequent than in evenly random data.
        switch (random() % 6) {
            case 0: text += "\r\n--"; break;
            case 1: text += '\r'; break;
            case 2: text += '\n'; break;
            default: text += static_cast<char>(random() & 0xff);
        }
    }
    // Cuts what is over: the last draw may append four bytes where one was left, and a prefix may
    // be longer than the size.
    text.resize(size);
    return text;
}

// A package read back by the MIME reader: its report (JSON) and the problems it found.
struct Inspection {
    // The exit status of the reader, or -1 when it did not end by a normal exit.
    int status = -1;
    nlohmann::json report;
    std::string problems;
    std::string jdf;  // the JDF part, "" when there is none
    std::string jmf;  // the JMF part, "" when there is none
};

// Runs the reader script and collects its results from files with fixed names in dir. A later call
// in the same dir overwrites those files, but the returned Inspection holds its own copies.
Inspection inspect(fs::path const& package, fs::path const& document, fs::path const& dir)
{
    fs::path const out = dir / "inspect.out";
    fs::path const err = dir / "inspect.err";
    // Parts extracted by an earlier call must go first; otherwise a package without a JMF part
    // would seem to hold the message of the one before.
    fs::remove(dir / "ticket.jdf");
    fs::remove(dir / "message.jmf");
    std::string const command = std::string(PYTHON3_PATH) + " " + MIME_PACKAGE_SCRIPT +
                                " inspect " + shellQuoted(package.string()) + " --document " +
                                shellQuoted(document.string()) + " --extract " +
                                shellQuoted(dir.string()) + " >" + out.string() + " 2>" +
                                err.string();
    int const raw = std::system(command.c_str());
    Inspection inspection;
    inspection.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    inspection.problems = testsupport::readFile(err);
    // Parsing without exceptions: output that is not JSON gives a discarded value, in which text()
    // finds no key, so the caller sees failed expectations and not a thrown parse error.
    inspection.report = nlohmann::json::parse(testsupport::readFile(out), nullptr, false);
    inspection.jdf = testsupport::readFile(dir / "ticket.jdf");
    inspection.jmf = testsupport::readFile(dir / "message.jmf");
    return inspection;
}

// A missing key and a value that is not a string both give "", so that a comparison with the
// expected text fails instead of throwing.
std::string text(nlohmann::json const& report, char const* key)
{
    auto it = report.find(key);
    return it != report.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string errorsOf(std::vector<std::string> const& errors)
{
    std::string all;
    for (std::string const& e : errors) all += "  " + e + "\n";
    return all;
}

// A sound package: read by the MIME reader without problems, the document byte-identical, the
// root of the type asked for, the document part named by the FileSpec's cid: URL, the XML
// parts valid against the schema.
void expectSoundPackage(fs::path const& package, fs::path const& document, fs::path const& dir,
                        bool jmf)
{
    // The ASSERT macros here leave only this function; the calling test goes on with its next
    // case.
    Inspection const i = inspect(package, document, dir);
    ASSERT_EQ(i.status, 0) << i.problems;
    EXPECT_EQ(text(i.report, "type"), jmf ? pkg::kJmfMediaType : pkg::kJdfMediaType);
    // The ticket and the document make two parts; the JMF message is the third.
    EXPECT_EQ(i.report["parts"].size(), jmf ? 3u : 2u);
    EXPECT_EQ(text(i.report, "file_spec_url"), kDocumentCid);
    // The URL form "cid:x@y" corresponds to the header form "<x@y>", in angle brackets and without
    // the scheme.
    EXPECT_EQ(text(i.report, "document_content_id"), "<" + std::string(kDocumentCid + 4) + ">");
    ASSERT_FALSE(i.jdf.empty());
    std::vector<std::string> const jdfErrors = testsupport::unexpectedSchemaErrors(i.jdf);
    EXPECT_TRUE(jdfErrors.empty()) << "JDF schema errors:\n" << errorsOf(jdfErrors);
    // A package without a message has been checked in full at this point.
    if (!jmf) return;
    ASSERT_FALSE(i.jmf.empty());
    std::vector<std::string> const jmfErrors = testsupport::unexpectedSchemaErrors(i.jmf);
    EXPECT_TRUE(jmfErrors.empty()) << "JMF schema errors:\n" << errorsOf(jmfErrors);
    EXPECT_EQ(text(i.report, "command_type"), "SubmitQueueEntry");
    // In a package with a message the ticket is the second part, index 1, and the message must
    // refer to it by that part's Content-ID.
    EXPECT_EQ(text(i.report, "jdf_content_id"), i.report["parts"][1]["content_id"]);
}

std::string encodedTicket(std::string const& json)
{
    testsupport::Encoded const e = testsupport::encodeJson(json);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failure the XML is still returned.
    EXPECT_TRUE(e.ok);
    return e.xml;
}

// A source over a text, given in reads of at most `chunk` bytes.
class TextSource : public pkg::Source {
public:
    TextSource(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        // The smallest of the three limits wins. A text of 2500 bytes with a chunk of 1000, read
        // into a large buffer, comes as 1000, 1000 and 500 bytes, and then as 0, which marks the
        // end.
        std::size_t const n = std::min({size, chunk_, text_.size() - position_});
        std::copy_n(text_.data() + position_, n, buffer);
        position_ += n;
        return n;
    }
    // The full length, whatever has been read already.
    std::optional<std::uint64_t> size() const override { return text_.size(); }

private:
    std::string text_;
    // The upper limit of one read; with 0 the source would report its end at once.
    std::size_t chunk_;
    // The offset of the next byte to give; it never passes the end of the text, because read()
    // limits each step to what is left.
    std::size_t position_ = 0;
};

// Joins all writes in memory, so a test can measure the package and save it for the reader.
struct StringSink : pkg::Sink {
    std::string bytes;
    void write(char const* data, std::size_t size) override { bytes.append(data, size); }
};

// ---- the packaging library ----

class PackageLibrary : public ::testing::Test {
protected:
    // Only its folder and write() are used in these tests; the packages are made by calling the
    // library directly.
    ToolRunner files_;
};

TEST_F(PackageLibrary, PackagesOfEverySizeReadBackWithTheDeclaredSize)
{
    std::string const jdf = encodedTicket(R"({"misc": {"emulation": "PDF"}})");
    // Around the block size (1150 base64 lines of 57 bytes) and the base64 line length.
    std::size_t const sizes[] = {0, 1, 56, 57, 58, 65549, 65550, 65551, 200001};
    for (pkg::TransferEncoding encoding : {pkg::TransferEncoding::Binary, pkg::TransferEncoding::Base64}) {
        for (std::size_t size : sizes) {
            bool const base64 = encoding == pkg::TransferEncoding::Base64;
            SCOPED_TRACE((base64 ? "base64, " : "binary, ") + std::to_string(size) + " bytes");
            std::string const document = binaryDocument(size);
            TextSource source(document, 1000);  // short reads, as from a pipe
            pkg::PackageOptions options;
            options.encoding = encoding;
            pkg::Package package(jdf, source, options);
            StringSink sink;
            EXPECT_TRUE(package.writeTo(sink)) << package.problem();
            EXPECT_TRUE(package.complete());
            ASSERT_TRUE(package.size().has_value());
            EXPECT_EQ(*package.size(), sink.bytes.size());
            if (base64) {
                // Seven bits and short lines, from the first byte to the last.
                EXPECT_TRUE(std::all_of(sink.bytes.begin(), sink.bytes.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
                std::size_t longest = 0;
                std::size_t start = sink.bytes.find("\r\n\r\n--");  // the headers end
                for (std::size_t p = start; p < sink.bytes.size();) {
                    std::size_t const end = sink.bytes.find("\r\n", p);
                    if (end == std::string::npos) break;
                    longest = std::max(longest, end - p);
                    p = end + 2;
                }
                EXPECT_LE(longest, 76u);
            }
            fs::path const packagePath = files_.write("package.mjd", sink.bytes);
            fs::path const documentPath = files_.write("document.pdf", document);
            expectSoundPackage(packagePath, documentPath, files_.dir(), false);
        }
    }
}

TEST_F(PackageLibrary, TheDocumentTypeFollowsTheFileSpecElseTheFirstBytes)
{
    struct Case {
        char const* ticket;
        char const* firstBytes;
        char const* type;
    };
    Case const cases[] = {
        {R"({"misc": {"emulation": "PostScript"}})", "%PDF-1.4", "application/postscript"},
        {"{}", "%PDF-1.4\n", "application/pdf"},
        {"{}", "%!PS-Adobe-3.0\n", "application/postscript"},
        {"{}", "%PDF", "application/octet-stream"},
        {"{}", "", "application/octet-stream"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.ticket) + " " + c.firstBytes);
        std::string const document = c.firstBytes;
        TextSource source(document, 2);
        pkg::Package package(encodedTicket(c.ticket), source, pkg::PackageOptions{});
        StringSink sink;
        EXPECT_TRUE(package.writeTo(sink)) << package.problem();
        fs::path const packagePath = files_.write("package.mjd", sink.bytes);
        Inspection const i = inspect(packagePath, files_.write("doc", document), files_.dir());
        EXPECT_EQ(i.status, 0) << i.problems;
        EXPECT_EQ(text(i.report, "document_type"), c.type);
    }
}

TEST_F(PackageLibrary, APartThatHoldsTheBoundaryFailsTheRead)
{
    // Inside a block, and across two blocks of the document.
    for (std::size_t at : {std::size_t{10}, std::size_t{65550 - 3}}) {
        SCOPED_TRACE(at);
        std::string doc(200000, 'x');
        doc.replace(at, 7, "--fixed");
        TextSource source(doc, 4096);
        pkg::PackageOptions options;
        options.boundary = "fixed";
        pkg::Package package(encodedTicket("{}"), source, options);
        StringSink sink;
        EXPECT_FALSE(package.writeTo(sink));
        EXPECT_EQ(package.problem(), "a part of the package holds its boundary");
        EXPECT_FALSE(package.complete());
        // It stays failed.
        char byte = 0;
        EXPECT_EQ(package.read(&byte, 1), 0u);
        EXPECT_FALSE(package.problem().empty());
    }
}

TEST_F(PackageLibrary, TheTicketMustNameItsDocumentByAUsableCidUrl)
{
    auto ticket = [](std::string const& fileSpec) {
        return R"(<?xml version="1.0"?><JDF xmlns="http://www.CIP4.org/JDFSchema_1_1"><ResourcePool>)"
               R"(<LayoutElement>)" + fileSpec + R"(</LayoutElement></ResourcePool></JDF>)";
    };
    struct Case {
        std::string jdf;
        std::string message;  // part of the error, "" when the reference is read
        std::string contentId;
    };
    Case const cases[] = {
        {ticket(R"(<FileSpec URL="cid:a%40b.invalid" MimeType="application/pdf"/>)"), "", "a@b.invalid"},
        {ticket(R"(<FileSpec URL="file:///job.pdf"/>)"), "is not a cid: URL", ""},
        {ticket(R"(<FileSpec URL="cid:a%4"/>)"), "broken % escape", ""},
        {ticket(R"(<FileSpec URL="cid:a%3Eb"/>)"), "names no usable Content-ID", ""},
        {ticket(R"(<FileSpec URL="cid:a%0D%0AX-Injected:%20b"/>)"), "names no usable Content-ID", ""},
        {ticket(R"(<FileSpec URL="cid:"/>)"), "names no usable Content-ID", ""},
        {ticket(R"(<FileSpec URL="cid:a" MimeType="application/pdf&#10;X: y"/>)"), "is not a media type", ""},
        {ticket(""), "has no FileSpec", ""},
        {R"(<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1"/>)", "is not a JDF document", ""},
        {"<JDF", "is not well-formed XML", ""},
        {"", "not", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.jdf);
        pkg::DocumentReference const reference = pkg::readDocumentReference(c.jdf);
        EXPECT_EQ(reference.contentId, c.contentId);
        if (c.message.empty()) {
            EXPECT_EQ(reference.problem, "") << "read " << reference.contentId;
        } else {
            EXPECT_NE(reference.problem.find(c.message), std::string::npos) << reference.problem;
            // A package of that ticket is refused with the same reason, and gives no byte.
            pkg::FileSource none("/dev/null");
            pkg::Package package(c.jdf, none, pkg::PackageOptions{});
            EXPECT_EQ(package.problem(), reference.problem);
            char byte = 0;
            EXPECT_EQ(package.read(&byte, 1), 0u);
            EXPECT_FALSE(package.complete());
        }
    }
}

TEST_F(PackageLibrary, AFileThatChangesItsSizeWhileItIsReadFailsThePackage)
{
    fs::path const path = files_.write("document.pdf", binaryDocument(300000));
    pkg::FileSource source(path.string());
    pkg::Package package(encodedTicket("{}"), source, pkg::PackageOptions{});
    fs::resize_file(path, 100000);
    StringSink sink;
    EXPECT_FALSE(package.writeTo(sink)) << "the package was completed";
    EXPECT_NE(package.problem().find("changed its size"), std::string::npos) << package.problem();
    EXPECT_EQ(package.problem(), source.problem());
    // Files that cannot be read fail the package with their reason, before any byte.
    for (fs::path const& unreadable : {files_.dir(), files_.dir() / "missing.pdf"}) {
        SCOPED_TRACE(unreadable.string());
        pkg::FileSource file(unreadable.string());
        EXPECT_NE(file.problem().find("cannot read " + unreadable.string() + ": "), std::string::npos)
            << file.problem();
        char byte = 0;
        EXPECT_EQ(file.read(&byte, 1), 0u);
        pkg::Package refused(encodedTicket("{}"), file, pkg::PackageOptions{});
        EXPECT_EQ(refused.problem(), file.problem());
    }
}

// ---- jdfencode --package ----

class PackageTool : public ::testing::Test {
protected:
    using Outcome = ToolRunner::Outcome;
    // The default fixes the time of the message. A test that passes its own env replaces it and so
    // runs without the fixed time.
    Outcome run(std::string const& arguments, std::string const& env = "SOURCE_DATE_EPOCH=1700000000")
    {
        return tool_.run(arguments, "", env);
    }
    fs::path write(std::string const& name, std::string const& text) { return tool_.write(name, text); }
    // Quoted for use in a command line; write() returns the plain path, which is the one for file
    // functions.
    std::string path(std::string const& name) const { return shellQuoted((tool_.dir() / name).string()); }

    ToolRunner tool_;
};

TEST_F(PackageTool, PackagesTheTicketWithItsDocument)
{
    fs::path const ticket = fs::path(EXAMPLES_DIR) / "full.json";
    write("document.pdf", binaryDocument(150000));
    struct Case {
        char const* options;
        bool jmf;
    };
    for (Case const& c : {Case{"", false}, Case{"--base64", false}, Case{"--jmf", true},
                          Case{"--jmf --base64 --sender-id press-room-7", true}}) {
        SCOPED_TRACE(c.options);
        Outcome const r = run(std::string(c.options) + " --package " + path("document.pdf") +
                              " -o " + path("job.mjd") + " " + ticket.string());
        ASSERT_EQ(r.status, 0) << r.err;
        // With -o the package goes to the file, and standard output must stay empty.
        EXPECT_EQ(r.out, "");
        expectSoundPackage(tool_.dir() / "job.mjd", tool_.dir() / "document.pdf", tool_.dir(), c.jmf);
        if (!c.jmf) continue;
        // Inspected a second time, because expectSoundPackage does not hand out the message it has
        // read.
        std::string const jmf = inspect(tool_.dir() / "job.mjd", tool_.dir() / "document.pdf", tool_.dir()).jmf;
        // 1700000000 seconds after the epoch, the default of run(), is this time in UTC.
        EXPECT_EQ(testsupport::attribute(jmf, "", "TimeStamp"), "2023-11-14T22:13:20+00:00");
        // The expected sender is taken from the options of the case: the given ID if it occurs
        // there, else the tool's default.
        EXPECT_EQ(testsupport::attribute(jmf, "", "SenderID"),
                  std::string(c.options).find("press-room-7") != std::string::npos ? "press-room-7" : "jdfencoder");
    }
    // To standard output without -o; each package has IDs of its own.
    Outcome const first = run("--jmf --package " + path("document.pdf") + " " + ticket.string());
    // Same arguments and same fixed time as the first run, so the IDs compared below cannot differ
    // because of the clock.
    Outcome const second = run("--jmf --package " + path("document.pdf") + " " + ticket.string());
    ASSERT_EQ(first.status, 0) << first.err;
    fs::path const firstPath = write("first.mjm", first.out);
    fs::path const secondPath = write("second.mjm", second.out);
    // Both calls extract into the same folder; a keeps its values because they were copied out
    // before the second call.
    Inspection const a = inspect(firstPath, tool_.dir() / "document.pdf", tool_.dir());
    Inspection const b = inspect(secondPath, tool_.dir() / "document.pdf", tool_.dir());
    EXPECT_EQ(a.status, 0) << a.problems;
    EXPECT_NE(text(a.report, "command_id"), text(b.report, "command_id"));
    EXPECT_NE(text(a.report, "start"), text(b.report, "start"));
    EXPECT_NE(text(a.report, "jdf_content_id"), text(b.report, "jdf_content_id"));
}

TEST_F(PackageTool, ADocumentOnStandardInputIsPackagedAsAFileIs)
{
    fs::path const ticket = fs::path(EXAMPLES_DIR) / "full.json";
    std::string const document = binaryDocument(300000);
    write("document.pdf", document);
    // Standard input from a file (its size known), and from a pipe (read to its end).
    Outcome const fromFile = tool_.run("--package - -o " + path("file.mjd") + " " + ticket.string(), document);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    expectSoundPackage(tool_.dir() / "file.mjd", tool_.dir() / "document.pdf", tool_.dir(), false);
    std::string const piped = "cat " + path("document.pdf") + " | " + JDFENCODE_PATH +
                              " --jmf --package - -o " + path("pipe.mjm") + " " + ticket.string();
    int const raw = std::system(piped.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    expectSoundPackage(tool_.dir() / "pipe.mjm", tool_.dir() / "document.pdf", tool_.dir(), true);
}

// Covers failures in the input, in the options and during writing: the old output must survive
// byte for byte, and no temporary file may stay beside it.
TEST_F(PackageTool, AFailureLeavesAnExistingOutputAsItWas)
{
    // 4 MiB, well above the file size limit of 1024 blocks below, whether the shell counts blocks
    // of 512 bytes (512 KiB) or of 1024 (1 MiB).
    write("document.pdf", binaryDocument(4 << 20));
    write("ticket.json", R"({"jobName": "Brochure"})");
    write("bad.json", R"({"misc": {"plexity": "Duplx"}})");
    struct Case {
        std::string arguments;
        std::string env;
        // 2 where the input or the options are at fault, 1 where the output cannot be written.
        int status;
        std::string message;
    };
    Case const cases[] = {
        {"--package " + path("document.pdf") + " " + path("bad.json"), "", 2, "misc.plexity"},
        {"--package " + path("missing.pdf") + " " + path("ticket.json"), "", 2, "cannot read"},
        {"--package " + shellQuoted(tool_.dir().string()) + " " + path("ticket.json"), "", 2,
         "Is a directory"},
        // The file size limit stops the package half-way.
        {"--package " + path("document.pdf") + " " + path("ticket.json"), "ulimit -f 1024;", 1,
         "cannot write"},
        {"--jmf " + path("ticket.json"), "", 2, "--jmf requires --package"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Written anew for each case, so that a file damaged by one case does not make the next
        // one fail as well.
        write("job.mjd", "the package of yesterday\n");
        Outcome const r = run(c.arguments + " -o " + path("job.mjd"), c.env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(tool_.dir() / "job.mjd"), "the package of yesterday\n");
        // A temporary file would be named after the output with a dot in front and more behind, as
        // in ".job.mjd.x"; rfind(..., 0) matches only at the beginning of the name.
        for (auto const& entry : fs::directory_iterator(tool_.dir())) {
            EXPECT_EQ(entry.path().filename().string().rfind(".job.mjd.", 0), std::string::npos)
                << "temporary file left: " << entry.path();
        }
    }
}

TEST_F(PackageTool, UsageErrorsAndHelp)
{
    write("document.pdf", "%PDF-1.4\n");
    write("ticket.json", "{}");
    std::string const package = "--package " + path("document.pdf") + " ";
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Each row breaks one rule of the options and names a text that its message must contain. 64
    // characters are one more than the longest sender ID, and the last row leaves out the ticket.
    Case const cases[] = {
        {"--base64 " + path("ticket.json"), "--base64 requires --package"},
        {package + "--timeout 5 " + path("ticket.json"), "--timeout requires --submit"},
        {package + "--submit ftp://127.0.0.1/jmf " + path("ticket.json"), "http:// or https://"},
        {package + "--submit http://127.0.0.1:9/ --timeout 0 " + path("ticket.json"), "--timeout"},
        {package + "--submit http://127.0.0.1:9/ -o - " + path("ticket.json"), "must be a file"},
        {package + "--sender-id " + std::string(64, 's') + " " + path("ticket.json"), "1 to 63"},
        {package + "--list-settings", "excludes"},
        {package, "TICKET is required"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = run(c.arguments);
        // A usage error has the same status 2 in all rows and prints nothing on standard output.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    Outcome const help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (char const* word : {"--package", "--jmf", "--base64", "--submit", "--timeout",
                             "Exit status:", "3    the device refused", "7    the device cannot be reached"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

// ---- jdfencode --submit, to a test device ----

// The test device of tests/mime_package.py on 127.0.0.1, for one test suite.
class TestDevice {
public:
    // With a certificate and key, the device speaks https.
    explicit TestDevice(fs::path const& dir, std::vector<std::string> const& tls = {})
        : process_(arguments(dir, tls), dir / "device.port")
    {
    }

    bool running() const { return !process_.port().empty(); }
    std::string url(std::string const& path, char const* scheme = "http") const
    {
        return std::string(scheme) + "://127.0.0.1:" + process_.port() + "/" + path;
    }

private:
    static std::vector<std::string> arguments(fs::path const& dir, std::vector<std::string> const& tls)
    {
        std::vector<std::string> args = {PYTHON3_PATH, MIME_PACKAGE_SCRIPT, "device",
                                         (dir / "device.port").string(), "--lifetime", "300"};
        if (!tls.empty()) args.insert(args.end(), {"--tls", tls.at(0), tls.at(1)});
        return args;
    }

    testsupport::Process process_;
};

class Submit : public PackageTool {
protected:
    static void SetUpTestSuite() { device_.start(); }
    static void TearDownTestSuite() { device_.stop(); }

    static testsupport::SuiteDevice<TestDevice> device_;
};

testsupport::SuiteDevice<TestDevice> Submit::device_;

TEST_F(Submit, TheDeviceAnswerDecidesTheExitStatus)
{
    ASSERT_TRUE(device_->running());
    std::string const document = binaryDocument(3 << 20);
    write("document.pdf", document);
    fs::path const ticket = fs::path(EXAMPLES_DIR) / "full.json";
    std::string const sha = [&] {
        fs::path const out = tool_.dir() / "sha";
        std::system(("sha256sum " + path("document.pdf") + " >" + out.string()).c_str());
        return testsupport::readFile(out).substr(0, 64);
    }();
    testsupport::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    std::string const nowhere = "http://127.0.0.1:" + std::to_string(closed.port()) + "/jmf";
    struct Case {
        std::string url;
        std::string options;
        int status;
        std::vector<std::string> out;  // lines of standard output
        std::string err;               // part of standard error ("" for none)
        bool copyKept;                 // the package was sent whole
    };
    Case const cases[] = {
        // Devices that read the body as a MIME file, and devices that read it under the HTTP
        // Content-Type.
        {device_->url("file/accept"), "", 0,
         {"ReturnCode: 0", "QueueEntryID: qe-1", "Notification: Information: document sha256 " + sha}, "", true},
        {device_->url("boundary/accept"), "--base64", 0,
         {"ReturnCode: 0", "QueueEntryID: qe-2", "Notification: Information: document sha256 " + sha}, "", true},
        {device_->url("boundary/refuse"), "", 3,
         // The device's line feed is shown, not obeyed.
         {"ReturnCode: 6", "Notification: Error: Media Silk 150 is not loaded\u240A(tray 3)"},
         "the device refused the job (ReturnCode 6): Media Silk 150 is not loaded (1 more line; --verbose "
         "shows all)",
         true},
        {device_->url("boundary/refuse"), "--verbose", 3,
         {"ReturnCode: 6", "Notification: Error: Media Silk 150 is not loaded\u240A(tray 3)"},
         "the device refused the job (ReturnCode 6): Media Silk 150 is not loaded\n  (tray 3)\n", true},
        {device_->url("file/http500"), "", 4, {}, "HTTP status 500", true},
        {device_->url("file/notxml"), "", 5, {}, "the device's answer is not well-formed XML", true},
        {device_->url("file/hang"), "--timeout 1", 6, {}, "did not answer within the timeout of 1 s", true},
        {nowhere, "", 7, {}, "cannot reach the device", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.url + " " + c.options);
        write("copy.mjm", "an older package\n");
        auto const start = std::chrono::steady_clock::now();
        Outcome const r = run("--package " + path("document.pdf") + " --submit " + c.url + " " +
                                  c.options + " -o " + path("copy.mjm") + " " + ticket.string(),
                              kNoProxy);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string expectedOut;
        for (std::string const& line : c.out) expectedOut += line + "\n";
        EXPECT_EQ(r.out, expectedOut);
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            // One line, and with --verbose one more per line of the device's text.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'),
                      std::max<long>(1, std::count(c.err.begin(), c.err.end(), '\n')))
                << r.err;
        }
        if (c.copyKept) {
            expectSoundPackage(tool_.dir() / "copy.mjm", tool_.dir() / "document.pdf", tool_.dir(), true);
        } else {
            EXPECT_EQ(testsupport::readFile(tool_.dir() / "copy.mjm"), "an older package\n");
        }
    }
}

TEST_F(Submit, APackageThatFailsIsNotSentAndSaysWhy)
{
    // Made without a usable reference, or failing while it is sent: Failed with the package's
    // problem, whatever the device would have said. The transfer in this process, like the
    // tool's, reaches 127.0.0.1 directly whatever proxies are set.
    ASSERT_TRUE(device_->running());
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
    std::string const jdf = encodedTicket("{}");
    std::string document(200000, 'x');
    document.replace(70000, 7, "--fixed");
    struct Case {
        char const* name;
        std::string ticket;
        char const* boundary;
        std::string problem;
    };
    Case const cases[] = {
        {"no reference", "<JDF/>", "", "the ticket is not a JDF document"},
        {"the boundary within", jdf, "fixed", "a part of the package holds its boundary"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TextSource source(document, 4096);
        pkg::PackageOptions options;
        options.submitMessage = true;
        options.boundary = c.boundary;
        pkg::Package package(c.ticket, source, options);
        StringSink copy;
        pkg::SubmitOptions submit;
        submit.url = device_->url("file/accept");
        submit.copy = &copy;
        pkg::SubmitResult const result = pkg::submitPackage(package, submit);
        EXPECT_EQ(result.outcome, pkg::SubmitOutcome::Failed) << result.message;
        EXPECT_EQ(result.message, c.problem);
        EXPECT_EQ(package.problem(), c.problem);
        EXPECT_FALSE(package.complete());
    }
}

TEST_F(Submit, AnHttpsDeviceWithAnUntrustedCertificateIsNotReached)
{
    // A self-signed certificate for 127.0.0.1, made for the test.
    std::string const make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                             " -addext subjectAltName=IP:127.0.0.1 -keyout " + path("key.pem") +
                             " -out " + path("cert.pem") + " >/dev/null 2>&1";
    // Without a usable openssl the test is skipped and not failed, as nothing can be said about
    // the tool then.
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
    // A device of its own, in this test's folder, so its port file does not meet that of the
    // shared device. As a local object it is stopped before the fixture removes the folder.
    TestDevice tls(tool_.dir(), {(tool_.dir() / "cert.pem").string(), (tool_.dir() / "key.pem").string()});
    ASSERT_TRUE(tls.running());
    write("document.pdf", "%PDF-1.4\n");
    write("copy.mjm", "an older package\n");
    Outcome const r = run("--package " + path("document.pdf") + " --submit " +
                              tls.url("file/accept", "https") + " -o " + path("copy.mjm") + " " +
                              (fs::path(EXAMPLES_DIR) / "empty.json").string(),
                          kNoProxy);
    // The same status as for a closed port: a failed certificate check counts as not reaching the
    // device, and only the message tells the two apart.
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;
    // Nothing was sent, so the older copy stays, as in the unreachable case above.
    EXPECT_EQ(testsupport::readFile(tool_.dir() / "copy.mjm"), "an older package\n");
}

}  // namespace
