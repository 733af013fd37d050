// Helpers for tests that encode tickets and look at the documents.
//
//   Encoded e = encodeJson(R"({"misc": {"zoom": 1500}})");   // encodes and schema-checks
//   EXPECT_OUTLINE("InterpretingParams Class=\"Parameter\" ...", outline(e.xml, "ResourcePool/InterpretingParams"));
//
// An outline is one element per line, indented by two blanks per level, with its attributes
// as name="value" in document order and its text after " : ". IDs and rRefs are masked as #1,
// #2, ... in the order in which the IDs first appear in the document, so references stay
// checkable; the Created audit's TimeStamp is masked as *.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ticketsettingsi/TicketSettings.h"

namespace testsupport {

using vyr::iface::ticketsettingsi::TicketSettings;

struct Encoded {
    bool ok = false;
    std::string xml;
    std::vector<std::string> traces;  // messages of the trace records, in order
};

// The ticket of a JSON text; a test failure (and an empty ticket) when it is not valid.
TicketSettings ticketFromJson(std::string const& json);

// Captures the trace records of level 2 while it lives (tracing is switched off again after).
// One at a time: the trace facility has one sink for the process.
class TraceCapture {
public:
    struct Record {
        std::string function;
        std::string component;
        std::string message;
    };

    TraceCapture();
    ~TraceCapture();
    TraceCapture(TraceCapture const&) = delete;
    TraceCapture& operator=(TraceCapture const&) = delete;

    bool has(std::string const& message) const;

    std::vector<Record> records;
    std::vector<std::string> messages;  // the messages of records, in order
};

// Encodes with a new encoder, captures the trace messages and, when encoding succeeded,
// validates the document against the JDF schema: any error other than the known ones fails
// the test.
Encoded encodeTicket(TicketSettings const& ticket);
Encoded encodeJson(std::string const& json);

// Schema errors of a document other than the encoder's known ones (the checking library's
// schema pass), as "line N: <element path>: message". Empty (with a visible note, once) when
// the schema directory is not available.
std::vector<std::string> unexpectedSchemaErrors(std::string const& xml);
bool schemaAvailable();
// The check mode's flag as the tests give it: "--check", and "--check --no-schema" (the rules
// alone) when the schema directory is not available.
std::string checkFlag();

// The outline of every element that a path selects: element names from the root's children
// down, separated by "/", "*" for any name. "" selects the root.
std::string outline(std::string const& xml, std::string const& path);
// Number of elements that a path selects.
std::size_t count(std::string const& xml, std::string const& path);
// The value of an attribute of the first element that a path selects ("" when absent).
std::string attribute(std::string const& xml, std::string const& path, std::string const& name);

// Where two texts first differ: "first at line N:" and both lines ("(end)" past the end of
// one); "" when they are equal.
std::string firstDifference(std::string const& expected, std::string const& actual);

// An outline with its masked IDs and references reduced to "#", for a resource whose numbers
// depend on every resource written before it.
std::string shape(std::string const& xml, std::string const& path);

// Expects each attribute of the first element that a path selects to hold its value ("" for
// an absent attribute).
void expectAttributes(std::string const& xml, std::string const& path,
                      std::map<std::string, std::string> const& expected);

// Runs a table of cases: encodes each case's JSON ticket (c.json) as encodeJson does, which
// also validates the document, and hands a successful encoding to check(c, encoded); a failed
// encoding fails the case. Failures name the case's ticket.
template <typename Cases, typename Check>
void runCases(Cases const& cases, Check const& check)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        Encoded const e = encodeJson(c.json);
        EXPECT_TRUE(e.ok);
        if (e.ok) check(c, e);
    }
}

// Compares outlines; on failure shows the first differing line and the actual outline.
::testing::AssertionResult sameOutline(char const* expectedExpr, char const* actualExpr,
                                       std::string const& expected, std::string const& actual);

// The bytes of a file ("" when it cannot be read).
std::string readFile(std::filesystem::path const& path);
// A document with the Created audit's TimeStamp masked, for comparing two encodings.
std::string withoutTimeStamp(std::string const& xml);
// The demangled names of the symbols that a shared library exports (nm -D); empty when nm fails.
std::vector<std::string> exportedSymbols(std::string const& library);

// Runs the command-line tool jdfencode in a temporary folder of its own, removed afterwards.
class ToolRunner {
public:
    struct Outcome {
        bool exited = false;  // false: ended by a signal
        int status = -1;
        std::string out;
        std::string err;
    };

    ToolRunner();
    ~ToolRunner();
    ToolRunner(ToolRunner const&) = delete;
    ToolRunner& operator=(ToolRunner const&) = delete;

    // A file of the folder with that text.
    std::filesystem::path write(std::string const& name, std::string const& text);
    // jdfencode with the arguments (quoted for the shell by the caller), the text as standard
    // input and env (assignments such as "SOURCE_DATE_EPOCH=0") in front; its standard output
    // into output when one is given (such as /dev/full; out is then empty).
    Outcome run(std::string const& arguments, std::string const& input = "",
                std::string const& env = "", std::filesystem::path const& output = {});
    std::filesystem::path const& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// A process that the test starts and stops: a test device (a small server on 127.0.0.1) that
// writes its port to portFile once it listens, or a tool run in the background.
class Process {
public:
    // Starts argv (argv[0] a path); with a port file, waits (a bounded while) for it.
    explicit Process(std::vector<std::string> argv, std::filesystem::path const& portFile = {});
    // SIGTERM, then SIGKILL when the process does not end soon.
    ~Process();
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;

    pid_t pid() const { return pid_; }
    std::string const& port() const { return port_; }  // "" when it did not listen
    // Sends a signal; wait() then gives the exit status (-1 for a process ended by a signal, or
    // one that does not end within the bound).
    void signal(int number) const;
    int wait();

private:
    pid_t pid_ = -1;
    std::string port_;
};

// A test device that a test suite starts once, in a folder of its own: start() from
// SetUpTestSuite, stop() from TearDownTestSuite; Device is made from the folder's path.
template <class Device>
class SuiteDevice {
public:
    void start()
    {
        folder_ = std::make_unique<ToolRunner>();
        device_ = std::make_unique<Device>(folder_->dir());
    }
    void stop()
    {
        device_.reset();
        folder_.reset();
    }
    Device* operator->() const { return device_.get(); }

private:
    std::unique_ptr<ToolRunner> folder_;
    std::unique_ptr<Device> device_;
};

// A port of 127.0.0.1 that is bound but does not listen: connecting to it is refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(ClosedPort const&) = delete;
    ClosedPort& operator=(ClosedPort const&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// true when the traces hold this message exactly; countTrace counts it.
bool hasTrace(Encoded const& encoded, std::string const& message);
std::size_t countTrace(Encoded const& encoded, std::string const& message);

}  // namespace testsupport

#define EXPECT_OUTLINE(expected, actual) EXPECT_PRED_FORMAT2(::testsupport::sameOutline, expected, actual)
