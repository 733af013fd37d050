#include "EncoderTestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include "dustrace/trace.h"
#include "jdf/Read.h"
#include "jdfcheck/Check.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"

// POSIX leaves the declaration of environ to the program. Process passes it to posix_spawn, so a
// child gets the environment of the test.
extern char** environ;

namespace testsupport {

namespace xml = XERCES_CPP_NAMESPACE;
namespace check = vyr::ctlrsvc::jdfcheck;

namespace {

std::string utf8(XMLCh const* text)
{
    // The DOM returns null for a value that a node does not have; that becomes an empty string
    // here.
    if (text == nullptr) return {};
    // adopt() takes the buffer out of the temporary transcoder object, which would otherwise free
    // it at the end of the statement. From here on it belongs to this function and has to go back
    // to the Xerces memory manager, not to delete or free.
    char* bytes = reinterpret_cast<char*>(xml::TranscodeToStr(text, "UTF-8").adopt());
    std::string result(bytes);
    xml::XMLPlatformUtils::fgMemoryManager->deallocate(bytes);
    return result;
}

std::basic_string<XMLCh> xmlText(std::string const& text)
{
    XMLCh* converted = reinterpret_cast<XMLCh*>(xml::TranscodeFromStr(
        reinterpret_cast<XMLByte const*>(text.data()), text.size(), "UTF-8").adopt());
    std::basic_string<XMLCh> result(converted);
    xml::XMLPlatformUtils::fgMemoryManager->deallocate(converted);
    return result;
}

// ---- outlines ----

// The document through the layer's read side; a failure of the test when it does not read.
std::optional<JDF::ParsedDocument> parse(std::string const& document)
{
    try {
        return JDF::parseDom(document);
    } catch (JDF::ReadError const& e) {
        ADD_FAILURE() << "document is not well-formed: " << e.what();
        // The failure is recorded without ending the test, so callers have to handle nullopt; they
        // return an empty string or 0.
        return std::nullopt;
    }
}

// The pointers belong to the document and hold only while its ParsedDocument lives.
std::vector<xml::DOMElement const*> children(xml::DOMElement const* parent)
{
    std::vector<xml::DOMElement const*> result;
    for (auto* c = parent->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling()) {
        result.push_back(c);
    }
    return result;
}

// Walks down one level per path segment, keeping document order. For "ResourcePool/Media" the list
// goes from the root to its ResourcePool children and then to their Media children. The root
// itself is never named in a path. Names are compared with their prefix, as they stand in the tag.
std::vector<xml::DOMElement const*> select(xml::DOMDocument const* doc, std::string const& path)
{
    std::vector<xml::DOMElement const*> current;
    if (doc == nullptr || doc->getDocumentElement() == nullptr) return current;
    current.push_back(doc->getDocumentElement());
    std::istringstream segments(path);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        // Skipping empty segments makes "" select the root and lets a leading or doubled slash
        // pass.
        if (segment.empty()) continue;
        std::vector<xml::DOMElement const*> next;
        for (auto* e : current) {
            for (auto* c : children(e)) {
                if (segment == "*" || utf8(c->getTagName()) == segment) next.push_back(c);
            }
        }
        current.swap(next);
    }
    return current;
}

void collectIds(xml::DOMElement const* e, std::map<std::string, int>& ids)
{
    if (e->hasAttribute(u"ID")) {
        std::string id = utf8(e->getAttribute(u"ID"));
        // A duplicate ID keeps the number of its first appearance. Numbers start at 1 and follow
        // the start tags: the IDs n1, m1, m2 become 1, 2, 3.
        if (!ids.count(id)) {
            int next = static_cast<int>(ids.size()) + 1;
            ids[id] = next;
        }
    }
    for (auto* c : children(e)) collectIds(c, ids);
}

void writeOutline(std::string& out, xml::DOMElement const* e, int depth, std::map<std::string, int> const& ids)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += utf8(e->getTagName());
    xml::DOMNamedNodeMap* attributes = e->getAttributes();
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        xml::DOMNode* a = attributes->item(i);
        std::string name = utf8(a->getNodeName());
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
        std::string value = utf8(a->getNodeValue());
        if (name == "ID" || name == "rRef") {
            auto it = ids.find(value);
            // A reference to an ID that the document lacks keeps its text after "#?", so a
            // dangling rRef stays visible in the outline. References to later elements resolve
            // too, because collectIds has gone through the document before.
            value = (it != ids.end()) ? "#" + std::to_string(it->second) : "#?" + value;
        } else if (name == "TimeStamp") {
            value = "*";
        }
        out += " " + name + "=\"" + value + "\"";
    }
    std::string text;
    for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
        // Direct text only; the text of child elements appears on their own lines.
        if (c->getNodeType() == xml::DOMNode::TEXT_NODE) text += utf8(c->getNodeValue());
    }
    // Indentation between child elements is no content. all_of is true for an empty text as well,
    // so an element without text gets no " : ".
    bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; });
    if (!blank) out += " : " + text;
    out += "\n";
    for (auto* c : children(e)) writeOutline(out, c, depth + 1, ids);
}

void collectTrace(dus::TraceRecord const& record, void* userData)
{
    auto* capture = static_cast<TraceCapture*>(userData);
    capture->records.push_back({record.function, record.component, record.message});
    capture->messages.push_back(record.message);
}

}  // namespace

TraceCapture::TraceCapture()
{
    // The sink is in place before the level goes up, and the destructor undoes the two in reverse,
    // so records are not let through while no capture is there to take them.
    trace_set_sink(collectTrace, this);
    trace_set_level(2);
}

TraceCapture::~TraceCapture()
{
    trace_set_level(0);
    trace_set_sink(nullptr, nullptr);
}

bool TraceCapture::has(std::string const& message) const
{
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

TicketSettings ticketFromJson(std::string const& json)
{
    try {
        return vyr::tools::readTicketJson(json);
    } catch (vyr::tools::TicketJsonError const& e) {
        ADD_FAILURE() << "invalid test ticket: " << e.what();
        return TicketSettings();
    }
}

Encoded encodeTicket(TicketSettings const& ticket)
{
    Encoded encoded;
    {
        // The capture ends with this block, before the schema check below, so that encoded.traces
        // holds what was traced for the encoder alone.
        TraceCapture capture;
        auto encoder = vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create();
        encoded.ok = encoder->encode("test", ticket, encoded.xml);
        // Destroyed while the capture still lives, so messages traced during its destruction are
        // in the list that is moved out next.
        encoder.reset();
        encoded.traces = std::move(capture.messages);
    }
    if (encoded.ok) {
        std::vector<std::string> errors = unexpectedSchemaErrors(encoded.xml);
        // The lambda after << is evaluated only when the expectation fails. The failure is not
        // fatal: the caller still gets the document.
        EXPECT_TRUE(errors.empty()) << "schema errors:\n"
                                    << [&] {
                                           std::string all;
                                           for (auto const& e : errors) all += "  " + e + "\n";
                                           return all;
                                       }();
    }
    return encoded;
}

Encoded encodeJson(std::string const& json) { return encodeTicket(ticketFromJson(json)); }

namespace {

// The checker of the JDF schema directory; a note, once, when it has no schema.
check::Checker const& schemaChecker()
{
    // Built once, on first use, and shared by the encodings of the whole test process; the
    // initialisation of a local static is safe across threads.
    static check::Checker const checker(check::defaultSchemaDirectory());
    static std::once_flag noted;
    std::call_once(noted, [] {
        if (!checker.hasSchema()) {
            std::fprintf(stderr, "[schema] %s (set JDFENC_SCHEMA_DIR): schema checks are skipped\n",
                         checker.schemaProblem().c_str());
        }
    });
    return checker;
}

}  // namespace

bool schemaAvailable() { return schemaChecker().hasSchema(); }

std::string checkFlag() { return schemaAvailable() ? "--check" : "--check --no-schema"; }

std::vector<std::string> unexpectedSchemaErrors(std::string const& document)
{
    check::Checker const& checker = schemaChecker();
    if (!checker.hasSchema()) return {};
    std::vector<std::string> unexpected;
    try {
        check::Report const report = checker.check(document);
        for (check::Finding const& f : report.findings) {
            // The encoder's known errors carry another severity than Error and drop out here, as
            // do findings of the rules pass.
            if (f.pass == check::Pass::Schema && f.severity == check::Severity::Error) {
                unexpected.push_back("line " + std::to_string(f.line) + ": " + f.path + ": " + f.message);
            }
        }
        // Findings beyond the report's list have no details, so one of them could be a schema
        // error; their number is reported rather than dropped.
        if (report.unlisted != 0) unexpected.push_back(std::to_string(report.unlisted) + " findings more");
    } catch (check::Unreadable const& e) {
        unexpected.push_back("line " + std::to_string(e.line()) + ": not readable: " + e.what());
    }
    return unexpected;
}

std::string outline(std::string const& document, std::string const& path)
{
    std::optional<JDF::ParsedDocument> const parsed = parse(document);
    if (!parsed) return {};
    std::map<std::string, int> ids;
    // Numbers are given from the root even when the path selects a small part, so an element has
    // the same number in each outline of one document.
    collectIds(parsed->root(), ids);
    std::string out;
    for (auto* e : select(parsed->document(), path)) writeOutline(out, e, 0, ids);
    return out;
}

std::size_t count(std::string const& document, std::string const& path)
{
    std::optional<JDF::ParsedDocument> const parsed = parse(document);
    return parsed ? select(parsed->document(), path).size() : 0;
}

std::string attribute(std::string const& document, std::string const& path, std::string const& name)
{
    std::optional<JDF::ParsedDocument> const parsed = parse(document);
    if (!parsed) return {};
    auto selected = select(parsed->document(), path);
    if (selected.empty()) return {};
    auto xname = xmlText(name);
    return utf8(selected.front()->getAttribute(xname.c_str()));
}

std::string shape(std::string const& xml, std::string const& path)
{
    // Takes the number out of ID="#12" and leaves ID="#". An unresolved "#?m9" does not match and
    // stays as it is.
    static std::regex const masked("(ID|rRef)=\"#[0-9]+\"");
    return std::regex_replace(outline(xml, path), masked, "$1=\"#\"");
}

void expectAttributes(std::string const& xml, std::string const& path,
                      std::map<std::string, std::string> const& expected)
{
    for (auto const& [name, value] : expected) EXPECT_EQ(attribute(xml, path, name), value) << name;
}

std::string firstDifference(std::string const& expected, std::string const& actual)
{
    std::istringstream e(expected);
    std::istringstream a(actual);
    std::string el;
    std::string al;
    int line = 1;
    while (true) {
        bool he = static_cast<bool>(std::getline(e, el));
        bool ha = static_cast<bool>(std::getline(a, al));
        if (!he && !ha) return {};
        if (!he) el = "(end)";
        if (!ha) al = "(end)";
        // The flags are tested besides the texts, since a real line may read "(end)" and would
        // then equal the placeholder of the text that has run out.
        if (el != al || !he || !ha) break;
        ++line;
    }
    return "first at line " + std::to_string(line) + ":\n  expected: " + el + "\n  actual:   " + al;
}

::testing::AssertionResult sameOutline(char const* expectedExpr, char const* actualExpr,
                                       std::string const& expected, std::string const& actual)
{
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualExpr << " differs from " << expectedExpr << " " << firstDifference(expected, actual)
           << "\nwhole actual outline:\n"
           << actual;
}

std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutTimeStamp(std::string const& xml)
{
    static std::regex const stamp("TimeStamp=\"[^\"]*\"");
    return std::regex_replace(xml, stamp, "TimeStamp=\"*\"");
}

std::vector<std::string> exportedSymbols(std::string const& library)
{
    std::string const command = "nm -D --defined-only '" + library + "' | c++filt";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string listing;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) listing.append(buffer, n);
    // The status is that of c++filt, the last command of the pipe. When nm fails, c++filt gets no
    // input and the list is empty through the missing lines.
    if (::pclose(pipe) != 0) return {};
    // Each line: address, kind, name.
    std::vector<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address;
        std::string kind;
        std::string name;
        // The rest of the line is taken whole because demangled names hold blanks, as in
        // "f(unsigned int)".
        std::getline(fields >> address >> kind >> std::ws, name);
        names.push_back(name);
    }
    return names;
}

// The folder is made under TMPDIR when it is set, otherwise in the build tree.
ToolRunner::ToolRunner()
{
    char const* tmp = std::getenv("TMPDIR");
    std::filesystem::path const parent = tmp != nullptr && *tmp != '\0' ? tmp : JDFENC_TEST_TMP_DIR;
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / "jdfencode-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, hence the writable buffer; afterwards pattern is the
    // name of the new folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
}

ToolRunner::~ToolRunner()
{
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, as a destructor must
    // not.
    std::filesystem::remove_all(dir_, ignored);
}

std::filesystem::path ToolRunner::write(std::string const& name, std::string const& text)
{
    std::filesystem::path path = dir_ / name;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

ToolRunner::Outcome ToolRunner::run(std::string const& arguments, std::string const& input,
                                    std::string const& env, std::filesystem::path const& output)
{
    std::filesystem::path in = write("stdin", input);
    std::filesystem::path const out = write("stdout", "");
    std::string command = env + " " + JDFENCODE_PATH + " " + arguments + " <" + in.string() + " >" +
                          (output.empty() ? out : output).string() + " 2>" + (dir_ / "stderr").string();
    int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.exited = WIFEXITED(raw);
    outcome.status = outcome.exited ? WEXITSTATUS(raw) : -1;
    outcome.out = readFile(out);
    outcome.err = readFile(dir_ / "stderr");
    return outcome;
}

Process::Process(std::vector<std::string> argv, std::filesystem::path const& portFile)
{
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // posix_spawn returns an error number and does not search PATH. After a failure pid_ is -1,
    // which the other methods read as no process.
    if (posix_spawn(&pid_, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    if (portFile.empty()) return;
    // Waits up to 500 times 20 ms, 10 seconds, and stops at once when nothing was started.
    for (int i = 0; i < 500 && pid_ > 0 && !std::filesystem::exists(portFile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port_ = readFile(portFile);
}

Process::~Process()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    wait();
}

void Process::signal(int number) const
{
    if (pid_ > 0) ::kill(pid_, number);
}

// Polls for up to 1000 times 20 ms, 20 seconds, and then kills. Once the process is reaped pid_
// goes back to -1, since the system may give the number to another process; a second wait()
// returns -1 and the destructor then does nothing.
int Process::wait()
{
    if (pid_ <= 0) return -1;
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

ClosedPort::ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free port, which getsockname reads back. The socket stays
    // open as long as the object, so no one else is given the port; port_ stays 0 when a step
    // fails.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

ClosedPort::~ClosedPort()
{
    if (fd_ >= 0) ::close(fd_);
}

bool hasTrace(Encoded const& encoded, std::string const& message)
{
    return countTrace(encoded, message) != 0;
}

std::size_t countTrace(Encoded const& encoded, std::string const& message)
{
    return static_cast<std::size_t>(std::count(encoded.traces.begin(), encoded.traces.end(), message));
}

}  // namespace testsupport
