// Following a job on a device over JMF: the device answers read from their HTTP status, type and
// body, the messages the JMF client sends, and jdfencode --device against a test device on
// 127.0.0.1 that the tests start and stop themselves (tests/jmf_device.py).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "JmfDevice.h"
#include "jdfpackage/Device.h"

namespace fs = std::filesystem;
namespace pkg = vyr::ctlrsvc::jdfpackage;
using pkg::DeviceOutcome;
using testsupport::ToolRunner;

namespace {

// Only the opening tag stands here. jmf() puts the Response elements after it and closes it, and
// they inherit the JDF namespace from it because they carry no prefix.
constexpr char const* kJmfHead =
    R"(<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" SenderID="press" Version="1.5">)";

constexpr char kJmfType[] = "application/vnd.cip4-jmf+xml";

std::string jmf(std::string const& responses) { return kJmfHead + responses + "</JMF>"; }

// An HTTP 200 answer of JMF with that body.
pkg::HttpAnswer http(std::string const& body) { return {200, kJmfType, body}; }

// ---- answers read from what HTTP gave ----

TEST(DeviceAnswers, TheHttpAnswerDecidesTheOutcome)
{
    std::string const accepted =
        jmf(R"(<Response ID="R1" refID="M1" Type="SubmitQueueEntry" ReturnCode="0">)"
            R"(<QueueEntry QueueEntryID="qe-7" Status="Waiting"/></Response>)");
    std::string const refused =
        jmf(R"(<Response refID="M1" Type="SubmitQueueEntry" ReturnCode="6"/>)");
    struct Case {
        char const* name;
        long status;
        std::string type;  // the Content-Type
        std::string body;
        DeviceOutcome outcome;
        std::string message;  // part of the message
        long httpStatus;
    };
    std::string const notJmf = "<html/>";
    Case const cases[] = {
        {"accepted", 200, kJmfType, accepted, DeviceOutcome::Accepted, "accepted the job", 200},
        {"accepted under another type", 202, "text/plain", accepted, DeviceOutcome::Accepted,
         "accepted the job", 202},
        {"refused", 200, kJmfType, refused, DeviceOutcome::Refused,
         "refused the job (ReturnCode 6)", 200},
        // Without any refID the only Response of our Type stands for ours.
        {"no refID", 200, kJmfType, jmf(R"(<Response Type="SubmitQueueEntry" ReturnCode="0"/>)"),
         DeviceOutcome::Accepted, "accepted", 200},
        {"no refID, two of our Type", 200, kJmfType,
         jmf(R"(<Response Type="SubmitQueueEntry"/><Response Type="SubmitQueueEntry"/>)"),
         DeviceOutcome::NotJmf, "no Response to our SubmitQueueEntry message", 200},
        // A Response that names another message is not the answer to ours, even when it is the
        // only one of our Type.
        {"another refID", 200, kJmfType,
         jmf(R"(<Response refID="M0" Type="SubmitQueueEntry" ReturnCode="0"/>)"),
         DeviceOutcome::NotJmf, "not an answer to our message", 200},
        // Whatever the body says: a redirection is not followed.
        {"HTTP error", 503, "text/plain", "oops", DeviceOutcome::HttpError, "HTTP status 503", 503},
        {"redirection", 302, kJmfType, accepted, DeviceOutcome::HttpError, "HTTP status 302", 302},
        {"no status", 0, kJmfType, accepted, DeviceOutcome::NotJmf, "is not HTTP", 0},
        {"not XML", 200, "text/plain", "Thank you!", DeviceOutcome::NotJmf,
         "not well-formed XML (line 1, column 1: ", 200},
        {"not XML, its type named", 200, "text/plain", "Thank you!", DeviceOutcome::NotJmf,
         "; Content-Type text/plain)", 200},
        {"not XML, no type", 200, "", "Thank you!", DeviceOutcome::NotJmf,
         "(line 1, column 1: ", 200},
        {"XML, not JMF", 200, "text/html", notJmf, DeviceOutcome::NotJmf,
         "XML but not JMF (Content-Type text/html)", 200},
        // The device's Content-Type is its text: made safe to show.
        {"a type that forges", 200, "text/html\n\x1b[2J", notJmf, DeviceOutcome::NotJmf,
         "(Content-Type text/html\u240a\ufffd[2J)", 200},
        {"ReturnCode not a number", 200, kJmfType,
         jmf(R"(<Response refID="M1" Type="SubmitQueueEntry" ReturnCode="x"/>)"),
         DeviceOutcome::NotJmf, "not an integer", 200},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        pkg::DeviceAnswer const a =
            pkg::readDeviceAnswer({c.status, c.type, c.body}, "M1", pkg::kMaxDeviceAnswerBytes,
                                  "SubmitQueueEntry");
        EXPECT_EQ(a.outcome, c.outcome) << a.message;
        EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
        EXPECT_EQ(a.httpStatus, c.httpStatus);
    }
    pkg::DeviceAnswer const a = pkg::readDeviceAnswer(http(accepted), "M1", 1 << 20, "SubmitQueueEntry");
    EXPECT_EQ(a.queueEntryId, "qe-7");
    // The bound holds for the whole body.
    pkg::DeviceAnswer const large = pkg::readDeviceAnswer(http(accepted), "M1", 100);
    EXPECT_EQ(large.outcome, DeviceOutcome::NotJmf);
    EXPECT_NE(large.message.find("larger than 100 bytes"), std::string::npos) << large.message;
    EXPECT_EQ(pkg::readDeviceAnswer(http(accepted), "M1", accepted.size()).outcome,
              DeviceOutcome::Accepted);
}

TEST(DeviceAnswers, QueueStatusAndJobPhasesReadIntoValues)
{
    std::string const body = jmf(
        R"(<Response ID="R1" refID="Q1" Type="QueueStatus" ReturnCode="0">)"
        R"(<Queue Status="Running" DeviceID="press">)"
        R"(<QueueEntry QueueEntryID="qe-1" Status="Running" DescriptiveName="Brochure" JobID="J1")"
        R"( JobPartID="P1" Priority="50" SubmissionTime="2026-01-01T10:00:00Z")"
        R"( StartTime="2026-01-01T10:01:00Z"/>)"
        R"(<x:Extra xmlns:x="urn:other"><QueueEntry QueueEntryID="hidden"/></x:Extra>)"
        R"(<QueueEntry QueueEntryID="qe-2" Status="Waiting" Priority="high"/>)"
        R"(</Queue>)"
        R"(<DeviceInfo DeviceStatus="Running" StatusDetails="Printing">)"
        R"(<JobPhase QueueEntryID="qe-1" Status="InProgress" Amount="40" PhaseAmount="100")"
        R"( PercentCompleted="40.5" PhaseStartTime="2026-01-01T10:01:00Z"/></DeviceInfo>)"
        R"(<Notification Class="Information"><Comment>one</Comment><Comment>two</Comment>)"
        R"(</Notification></Response>)");
    pkg::DeviceAnswer const a = pkg::readDeviceAnswer(http(body), "Q1", 1 << 20, "QueueStatus");
    ASSERT_EQ(a.outcome, DeviceOutcome::Accepted) << a.message;
    EXPECT_TRUE(a.hasQueue);
    EXPECT_EQ(a.queueStatus, "Running");
    ASSERT_EQ(a.queue.size(), 2u);
    pkg::QueueEntry const& e = a.queue[0];
    EXPECT_EQ(e.queueEntryId + e.status + e.descriptiveName + e.jobId + e.jobPartId,
              "qe-1RunningBrochureJ1P1");
    EXPECT_EQ(e.priority, 50);
    EXPECT_EQ(e.submissionTime, "2026-01-01T10:00:00Z");
    EXPECT_EQ(e.endTime, "");
    EXPECT_EQ(a.queue[1].priority, std::nullopt);
    ASSERT_EQ(a.devices.size(), 1u);
    EXPECT_EQ(a.devices[0].deviceStatus, "Running");
    ASSERT_EQ(a.devices[0].jobPhases.size(), 1u);
    pkg::JobPhase const& p = a.devices[0].jobPhases[0];
    EXPECT_EQ(p.amount, 40);
    EXPECT_EQ(p.phaseAmount, 100);
    EXPECT_EQ(p.percentCompleted, 40.5);
    EXPECT_EQ(p.totalAmount, std::nullopt);
    ASSERT_EQ(a.notifications.size(), 1u);
    EXPECT_EQ(a.notifications[0].text, "one two");
}

// Integers of an answer as the schema's xs:integer reads them: XML white space around, a sign,
// leading zeros; anything else is not an integer.
TEST(DeviceAnswers, IntegersReadAsTheSchemaReadsThem)
{
    struct Case {
        char const* text;  // as written in the attribute
        std::optional<int> value;
    };
    std::optional<int> const none;
    Case const cases[] = {
        {"0", 0},     {" 0", 0},    {"0 ", 0},     {"+0", 0},     {"-0", 0},    {"-12", -12},
        {"0042", 42}, {"&#9;+007&#10;&#13; ", 7},  {"", none},    {" ", none},  {"+", none},
        {"+-1", none}, {"++1", none}, {"+ 1", none}, {"1 2", none}, {"0x1", none}, {"1.0", none},
        {"\xc2\xa0" "1", none},  // a no-break space is not XML white space
    };
    auto const answer = [](std::string const& returnCode, std::string const& priority) {
        return pkg::readDeviceAnswer(
            http(jmf(R"(<Response refID="M1" Type="QueueStatus" ReturnCode=")" + returnCode +
                     R"("><Queue Status="Waiting"><QueueEntry QueueEntryID="qe-1" Priority=")" +
                     priority + R"("/></Queue></Response>)")),
            "M1", pkg::kMaxDeviceAnswerBytes, "QueueStatus");
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        pkg::DeviceAnswer const code = answer(c.text, "1");
        if (c.value) {
            EXPECT_EQ(code.outcome,
                      *c.value == 0 ? DeviceOutcome::Accepted : DeviceOutcome::Refused)
                << code.message;
            EXPECT_EQ(code.returnCode, *c.value);
        } else {
            EXPECT_EQ(code.outcome, DeviceOutcome::NotJmf);
            EXPECT_NE(code.message.find("ReturnCode that is not an integer"), std::string::npos)
                << code.message;
        }
        pkg::DeviceAnswer const priority = answer("0", c.text);
        ASSERT_EQ(priority.queue.size(), 1u) << priority.message;
        EXPECT_EQ(priority.queue[0].priority, c.value);
    }
}

// An accepted QueueStatus says nothing about the queue without its Queue element.
TEST(DeviceAnswers, AnAcceptedQueueStatusHoldsItsQueue)
{
    struct Case {
        char const* name;
        char const* type;  // of our message
        std::string response;
        DeviceOutcome outcome;
    };
    Case const cases[] = {
        {"with its Queue", "QueueStatus",
         R"(<Response refID="M1" Type="QueueStatus"><Queue Status="Waiting"/></Response>)",
         DeviceOutcome::Accepted},
        {"without", "QueueStatus", R"(<Response refID="M1" Type="QueueStatus" ReturnCode="0"/>)",
         DeviceOutcome::NotJmf},
        {"a Queue of another namespace", "QueueStatus",
         R"(<Response refID="M1" Type="QueueStatus"><x:Queue xmlns:x="urn:other"/></Response>)",
         DeviceOutcome::NotJmf},
        {"refused", "QueueStatus", R"(<Response refID="M1" Type="QueueStatus" ReturnCode="5"/>)",
         DeviceOutcome::Refused},
        {"a Status without", "Status", R"(<Response refID="M1" Type="Status"/>)",
         DeviceOutcome::Accepted},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        pkg::DeviceAnswer const a =
            pkg::readDeviceAnswer(http(jmf(c.response)), "M1", pkg::kMaxDeviceAnswerBytes, c.type);
        EXPECT_EQ(a.outcome, c.outcome) << a.message;
        if (c.outcome == DeviceOutcome::NotJmf) {
            EXPECT_EQ(a.message, "the device's QueueStatus Response holds no Queue");
        }
    }
}

// ---- the messages ----

TEST(JmfMessages, EveryMessageIsValidJmf)
{
    using pkg::JmfMessage;
    struct Case {
        JmfMessage message;
        char const* entry;
        char const* family;
        char const* params;  // the element that carries the entry, "" for none
    };
    Case const cases[] = {
        {JmfMessage::KnownMessages, "", "Query", ""},
        {JmfMessage::QueueStatus, "", "Query", ""},
        {JmfMessage::Status, "", "Query", "StatusQuParams"},
        {JmfMessage::Status, "qe-1", "Query", "StatusQuParams"},
        {JmfMessage::HoldQueueEntry, "qe-1", "Command", "QueueEntryDef"},
        {JmfMessage::ResumeQueueEntry, "qe-1", "Command", "QueueEntryDef"},
        {JmfMessage::AbortQueueEntry, "qe-1", "Command", "QueueEntryDef"},
        {JmfMessage::RemoveQueueEntry, "qe-1", "Command", "QueueEntryDef"},
    };
    for (Case const& c : cases) {
        std::string const type = pkg::jmfMessageType(c.message);
        SCOPED_TRACE(type + " " + c.entry);
        std::string const text = pkg::jmfMessageText(c.message, "m_1", c.entry, "press-room");
        EXPECT_EQ(testsupport::unexpectedSchemaErrors(text), std::vector<std::string>{}) << text;
        EXPECT_EQ(testsupport::attribute(text, c.family, "Type"), type);
        EXPECT_EQ(testsupport::attribute(text, c.family, "ID"), "m_1");
        EXPECT_EQ(testsupport::attribute(text, "", "SenderID"), "press-room");
        if (*c.params != '\0') {
            EXPECT_EQ(testsupport::attribute(text, std::string(c.family) + "/" + c.params,
                                             "QueueEntryID"),
                      c.entry);
        }
    }
}

// ---- text from a device ----

TEST(DeviceTexts, ControlsAndBidiControlsCannotForgeWhatIsShown)
{
    // The document layer's neutraliser: visible stand-ins for C0 controls and DEL, U+FFFD for
    // the rest.
    struct Case {
        std::string text;
        std::string shown;
    };
    Case const cases[] = {
        {"Media \u00e9 loaded", "Media \u00e9 loaded"},
        {"line\nforged\r\x1b[2J\x7f", "line\u240a" "forged\u240d\ufffd[2J\u2421"},
        {"csi \xc2\x9b" "2J next \xc2\x85line", "csi \ufffd" "2J next \ufffdline"},  // C1: CSI, NEL
        {"\u202e" "evil\u202c \u2066" "iso\u2069 \u200f \u2028", "\ufffd" "evil\ufffd \ufffd" "iso\ufffd \ufffd \ufffd"},
        {"bad \xff\xc0\x80 end", "bad \ufffd\ufffd\ufffd end"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pkg::displayText(c.text), c.shown);
    }
}

// ---- the test device ----

using testsupport::JmfDevice;

// What the tool needs to talk only to 127.0.0.1, whatever proxies are set.
constexpr char const* kNoProxy = "no_proxy='*' NO_PROXY='*'";

class DeviceTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() { device_.start(); }
    static void TearDownTestSuite() { device_.stop(); }
    void SetUp() override { ASSERT_TRUE(device_->running()); }

    using Outcome = ToolRunner::Outcome;
    // env: more of the tool's environment ("TZ=...").
    Outcome run(std::string const& arguments, std::string const& env = "")
    {
        return tool_.run(arguments, "", std::string(kNoProxy) + " " + env);
    }
    Outcome device(std::string const& name, std::string const& arguments,
                   std::string const& behaviour = "normal", std::string const& env = "")
    {
        return run("--device " + device_->url(name, behaviour) + " " + arguments, env);
    }

    static testsupport::SuiteDevice<JmfDevice> device_;
    ToolRunner tool_;
};

testsupport::SuiteDevice<JmfDevice> DeviceTool::device_;

// Progress lines without their elapsed time.
std::string withoutElapsed(std::string const& text)
{
    return std::regex_replace(text, std::regex(R"( \(\d+:\d\d(:\d\d)?\))"), "");
}

// A time zone two hours east of UTC, given as a POSIX TZ rule so that no zone database is
// needed.
constexpr char kEastOfUtc[] = "TZ=XST-2";

TEST_F(DeviceTool, TheQueueAsLpqShowsIt)
{
    // The device's state first; a rank for the running and the waiting entries; local times;
    // the entries that have ended left out unless --all.
    struct Case {
        std::string behaviour;
        std::string arguments;
        std::string env;
        std::string out;
    };
    Case const cases[] = {
        {"normal", "--queue", kEastOfUtc,
         "127.0.0.1: Running, 3 entries, 1 finished not shown (--all)\n"
         "RANK    ID    STATUS   SUBMITTED         STARTED           ENDED  NAME\n"
         "active  qe-1  Running  2026-01-01 11:00  2026-01-01 11:05  -      Brochure\n"
         "1st     qe-2  Waiting  2026-01-01 11:10  -                 -      Flyer\n"
         "-       qe-3  Held     2026-01-01 11:20  -                 -      Poster\n"},
        {"normal", "--queue --all", "TZ=UTC0",
         "127.0.0.1: Running, 4 entries\n"
         "RANK    ID    STATUS     SUBMITTED         STARTED           ENDED             NAME\n"
         "active  qe-1  Running    2026-01-01 09:00  2026-01-01 09:05  -                 Brochure\n"
         "1st     qe-2  Waiting    2026-01-01 09:10  -                 -                 Flyer\n"
         "-       qe-3  Held       2026-01-01 09:20  -                 -                 Poster\n"
         "-       qe-4  Completed  2026-01-01 08:00  2026-01-01 08:05  2026-01-01 08:30  Cards\n"},
        // An offset and fractions of a second are taken into account; a time without a zone is
        // the device's own and stays as it is; what is not a time is shown as given.
        {"zones", "--queue", kEastOfUtc,
         "127.0.0.1: Running, 3 entries, 1 finished not shown (--all)\n"
         "RANK    ID    STATUS   SUBMITTED         STARTED           ENDED  NAME\n"
         "active  qe-1  Running  2026-01-01 11:00  2026-01-01 11:05  -      Brochure\n"
         "1st     qe-2  Waiting  2026-01-01 09:10  -                 -      Flyer\n"
         "-       qe-3  Held     yesterday         -                 -      Poster\n"},
        // Columns by their width on a terminal: a wide character takes two, an accented letter one.
        {"unicode", "--queue", kEastOfUtc,
         "127.0.0.1: Running, 3 entries, 1 finished not shown (--all)\n"
         "RANK    ID      STATUS   SUBMITTED         STARTED           ENDED  NAME\n"
         "active  qe-1    Running  2026-01-01 11:00  2026-01-01 11:05  -      Brochure\n"
         "1st     \u65e5\u672c-2  Waiting  2026-01-01 11:10  -                 -      Flyer\n"
         "-       q\u00e9-3    Held     2026-01-01 11:20  -                 -      Poster\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.behaviour + " " + c.arguments);
        Outcome const r = device("queue-" + c.behaviour, c.arguments, c.behaviour, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
    // Several waiting entries are ranked in the queue's order.
    for (char const* command : {"--resume qe-3", "--abort qe-1", "--remove qe-4"}) {
        ASSERT_EQ(device("ranks", command).status, 0) << command;
    }
    Outcome const ranks = device("ranks", "--queue", "normal", kEastOfUtc);
    EXPECT_EQ(ranks.out, "127.0.0.1: Waiting, 2 entries, 1 finished not shown (--all)\n"
                         "RANK  ID    STATUS   SUBMITTED         STARTED  ENDED  NAME\n"
                         "1st   qe-2  Waiting  2026-01-01 11:10  -        -      Flyer\n"
                         "2nd   qe-3  Waiting  2026-01-01 11:20  -        -      Poster\n")
        << ranks.err;
    Outcome const chunked = device("queue-chunked", "--queue", "chunked", kEastOfUtc);
    EXPECT_EQ(chunked.out, cases[0].out) << chunked.err;
}

TEST_F(DeviceTool, TheQueueAsJsonHasEveryEntryAndTheDevicesValues)
{
    Outcome const json = device("queue-json", "--queue --format json", "normal", kEastOfUtc);
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<nlohmann::json> lines;
    std::istringstream in(json.out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 4u) << json.out;
    EXPECT_EQ(lines[0], nlohmann::json::parse(
                            R"({"queueEntryId": "qe-1", "status": "Running", "descriptiveName": "Brochure",)"
                            R"( "jobId": "J-1", "priority": 50, "submissionTime": "2026-01-01T09:00:00Z",)"
                            R"( "startTime": "2026-01-01T09:05:00Z"})"));
    EXPECT_EQ(lines[3]["status"], "Completed");
    EXPECT_EQ(lines[3]["endTime"], "2026-01-01T08:30:00Z");
    EXPECT_FALSE(lines[1].contains("startTime"));
    // The same queue in chunked transfer coding, and with its integers signed and spaced.
    Outcome const text = device("queue-text", "--queue", "normal", kEastOfUtc);
    for (char const* behaviour : {"chunked", "signedcodes"}) {
        SCOPED_TRACE(behaviour);
        Outcome const otherText = device("queue-text", "--queue", behaviour, kEastOfUtc);
        EXPECT_EQ(otherText.out, text.out) << otherText.err;
        Outcome const otherJson =
            device("queue-json", "--queue --format json", behaviour, kEastOfUtc);
        EXPECT_EQ(otherJson.out, json.out) << otherJson.err;
    }
}

TEST_F(DeviceTool, TheStatusOfOneEntryAndOfAll)
{
    // Each answered query advances the running job by a step.
    struct Case {
        std::string arguments;
        std::string out;
    };
    Case const cases[] = {
        {"--status", "Device: Running (Printing)\n"
                     "qe-1: InProgress, 0 of 100 (0%), Printing, since 2026-01-01T09:05:00Z\n"},
        {"--status qe-1", "Device: Running (Printing)\n"
                          "qe-1: InProgress, 25 of 100 (25%), Printing, since 2026-01-01T09:05:00Z\n"},
        {"--status qe-2", "Device: Running (Printing)\nqe-2: no job phase (the entry is not being processed)\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = device("status", c.arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    Outcome const known = device("status", "--known-messages", "noqueuestatus");
    EXPECT_EQ(known.status, 0) << known.err;
    EXPECT_EQ(known.out, "KnownMessages query\nStatus query\nSubmitQueueEntry command\n"
                         "HoldQueueEntry command\nResumeQueueEntry command\nAbortQueueEntry command\n"
                         "RemoveQueueEntry command\n");
}

TEST_F(DeviceTool, AnEntryThatTheDeviceDoesNotHaveIsSaidSo)
{
    // Not in the queue at the first poll, or neither in the queue that comes with the status nor
    // in a job phase: the device has no such entry. One that was seen and then left the queue
    // ends with 10 (below).
    for (char const* arguments : {"--status qe-99", "--wait qe-99 --poll 0.02"}) {
        SCOPED_TRACE(arguments);
        Outcome const r = device("unknown", arguments);
        EXPECT_EQ(r.status, 11);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "jdfencode: no queue entry qe-99 on the device\n");
    }
}

TEST_F(DeviceTool, WaitingForAnEntryToEnd)
{
    struct Case {
        char const* behaviour;
        int status;
        std::string progress;  // standard error, without elapsed times
        std::string out;
    };
    Case const cases[] = {
        {"normal", 0,
         "qe-1: Running, 25 of 100 (25%), Printing\nqe-1: Running, 75 of 100 (75%), Printing\n",
         "qe-1: Completed\n"},
        {"aborts", 9, "qe-1: Running, 25 of 100 (25%), Printing\n", "qe-1: Aborted\n"},
        {"removes", 10, "qe-1: Running, 25 of 100 (25%), Printing\n",
         "qe-1: no longer in the queue, not completed\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Outcome const r = device("wait", "--wait qe-1 --poll 0.02", c.behaviour);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(withoutElapsed(r.err), c.progress) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // A waiting entry: its line says its place among the waiting entries, and changes when that
    // changes and when it starts.
    ASSERT_EQ(device("wait-later", "--resume qe-3").status, 0);
    Outcome const later = device("wait-later", "--wait qe-3 --poll 0.02");
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(withoutElapsed(later.err)
                  .rfind("qe-3: Waiting, 2nd in line\nqe-3: Waiting, 1st in line\nqe-3: Running, ", 0),
              0u)
        << later.err;
    EXPECT_EQ(later.out, "qe-3: Completed\n");
}

TEST_F(DeviceTool, OnATerminalTheProgressLineIsRedrawnInPlace)
{
    fs::path const out = tool_.dir() / "terminal.out";
    testsupport::Process onTerminal(
        {"/bin/sh", "-c",
         std::string("exec env ") + kNoProxy + " " + PYTHON3_PATH + " " + JMF_DEVICE_SCRIPT + " pty " +
             JDFENCODE_PATH + " --device " + device_->url("pty") + " --wait qe-1 --poll 0.02 >" +
             out.string()});
    ASSERT_EQ(onTerminal.wait(), 0) << testsupport::readFile(out);
    std::string const terminal = testsupport::readFile(out);
    // Standard error and output share the terminal: the line is drawn over (carriage return,
    // erase to the end of the line), and cleared before the final state.
    std::regex const shape(R"(^\rqe-1: Running, 25 of 100 \(25%\), Printing \(0:\d\d\)\x1b\[K)"
                           R"(\rqe-1: Running, 75 of 100 \(75%\), Printing \(0:\d\d\)\x1b\[K)"
                           R"(\r\x1b\[Kqe-1: Completed\r\n$)");
    EXPECT_TRUE(std::regex_match(terminal, shape)) << terminal;
}

TEST_F(DeviceTool, OnANarrowTerminalTheProgressLineIsCutToItsWidth)
{
    // A width at which the cut falls on a wide character of the details.
    constexpr std::size_t kColumns = 72;
    fs::path const out = tool_.dir() / "terminal.out";
    testsupport::Process onTerminal(
        {"/bin/sh", "-c",
         std::string("exec env ") + kNoProxy + " " + PYTHON3_PATH + " " + JMF_DEVICE_SCRIPT + " pty --columns " +
             std::to_string(kColumns) + " " + JDFENCODE_PATH + " --device " + device_->url("narrow", "wordy") +
             " --wait qe-1 --poll 0.02 >" + out.string()});
    ASSERT_EQ(onTerminal.wait(), 0) << testsupport::readFile(out);
    std::string const terminal = testsupport::readFile(out);
    // The columns of the line: a character each (its first byte), two for the wide characters
    // that the device's details hold (U+3000 to U+9FFF: three bytes from E3 to E9).
    auto const columns = [](std::string const& line) {
        return std::count_if(line.begin(), line.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }) +
               std::count_if(line.begin(), line.end(), [](unsigned char c) { return c >= 0xE3 && c <= 0xE9; });
    };
    // Every redraw starts at the line's start and erases the rest of it; the last clears it.
    std::regex const redraw("\r([^\r\x1b]*)\x1b\\[K");
    std::vector<std::string> lines;
    for (std::sregex_iterator it(terminal.begin(), terminal.end(), redraw), end; it != end; ++it) {
        lines.push_back((*it)[1]);
    }
    ASSERT_GE(lines.size(), 2u) << terminal;
    EXPECT_EQ(lines[0].rfind("qe-1: Running, 25 of 100 (25%), Printing on \u7d19", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("qe-1: Running, 75 of 100 (75%), Printing on \u7d19", 0), 0u) << lines[1];
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT(columns(lines[i]), static_cast<long>(kColumns)) << lines[i];
        EXPECT_TRUE(std::regex_search(lines[i], std::regex("\u2026 \\(0:\\d\\d\\)$"))) << lines[i];
    }
    EXPECT_EQ(lines.size(), 3u) << terminal;
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(std::regex_replace(terminal, redraw, ""), "qe-1: Completed\r\n");
}

// jdfencode --device URL --wait ARGUMENTS in the background, its output in dir/wait.out and
// dir/wait.err, started by the shell after prelude (such as "trap '' INT;"); once it has shown
// its first progress line (or a bounded while has passed).
std::unique_ptr<testsupport::Process> waitingInTheBackground(fs::path const& dir, std::string const& url,
                                                             std::string const& arguments,
                                                             std::string const& prelude = "")
{
    fs::path const err = dir / "wait.err";
    auto waiting = std::make_unique<testsupport::Process>(std::vector<std::string>{
        "/bin/sh", "-c",
        prelude + std::string(" exec env ") + kNoProxy + " " + JDFENCODE_PATH + " --device " + url +
            " --wait " + arguments + " >" + (dir / "wait.out").string() + " 2>" + err.string()});
    for (int i = 0; i < 500 && testsupport::readFile(err).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return waiting;
}

TEST_F(DeviceTool, TheWaitsTimeoutAndAnInterruptLeaveTheJob)
{
    Outcome const timedOut = device("stuck", "--wait qe-1 --poll 0.05 --timeout 1", "stuck");
    EXPECT_EQ(timedOut.status, 6);
    EXPECT_NE(timedOut.err.find("jdfencode: qe-1 is still Running after the wait's bound of 1 s; "
                                "the job is left on the device"),
              std::string::npos)
        << timedOut.err;
    EXPECT_EQ(timedOut.out, "");

    fs::path const err = tool_.dir() / "wait.err";
    // Interrupted once it has shown its first progress line.
    std::unique_ptr<testsupport::Process> waiting =
        waitingInTheBackground(tool_.dir(), device_->url("interrupted", "stuck"), "qe-1 --poll 0.05");
    ASSERT_NE(testsupport::readFile(err), "");
    waiting->signal(SIGINT);
    EXPECT_EQ(waiting->wait(), 130);
    EXPECT_NE(testsupport::readFile(err).find(
                  "jdfencode: interrupted: stopped waiting for qe-1; the job is left on the device"),
              std::string::npos)
        << testsupport::readFile(err);
    EXPECT_EQ(testsupport::readFile(tool_.dir() / "wait.out"), "");
    Outcome const queue = device("interrupted", "--queue --format json", "stuck");
    EXPECT_NE(queue.out.find(R"("queueEntryId":"qe-1","startTime":"2026-01-01T09:05:00Z","status":"Running")"),
              std::string::npos)
        << queue.out;
}

TEST_F(DeviceTool, AnInterruptIgnoredWhenTheToolStartsStaysIgnored)
{
    // As a shell starts a job in the background: the waiting entry runs once the one before it
    // is done, several polls after the interrupt.
    std::unique_ptr<testsupport::Process> waiting =
        waitingInTheBackground(tool_.dir(), device_->url("ignored"), "qe-2 --poll 0.3", "trap '' INT;");
    std::string const err = testsupport::readFile(tool_.dir() / "wait.err");
    ASSERT_EQ(withoutElapsed(err), "qe-2: Waiting, 1st in line\n");
    waiting->signal(SIGINT);
    EXPECT_EQ(waiting->wait(), 0);
    EXPECT_EQ(testsupport::readFile(tool_.dir() / "wait.out"), "qe-2: Completed\n");
    EXPECT_EQ(testsupport::readFile(tool_.dir() / "wait.err").find("interrupted"), std::string::npos);
}

TEST_F(DeviceTool, EveryModeFailsWhenItsStandardOutputCannotBeWritten)
{
    for (char const* arguments : {"--queue", "--queue --format json", "--status", "--status qe-1",
                                  "--known-messages", "--resume qe-3", "--wait qe-1 --poll 0.02"}) {
        SCOPED_TRACE(arguments);
        Outcome const r = tool_.run("--device " + device_->url("full") + " " + arguments, "", kNoProxy, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("jdfencode: cannot write standard output: No space left on device\n"), std::string::npos)
            << r.err;
    }
}

TEST_F(DeviceTool, CommandsAcceptedAndRefused)
{
    // An accepted command is said in words on standard output; a refusal, with the device's
    // text, on standard error alone.
    struct Case {
        std::string arguments;
        int status;
        std::string out;
        std::string err;  // standard error
    };
    std::string const refused = "jdfencode: the device refused the ";
    Case const cases[] = {
        {"--hold qe-2", 0, "qe-2: held\n", ""},
        {"--hold qe-2", 3, "",
         refused + "HoldQueueEntry message (ReturnCode 106): qe-2 is Held: HoldQueueEntry is not possible\n"},
        {"--resume qe-3", 0, "qe-3: resumed\n", ""},
        {"--resume qe-1", 3, "",
         refused + "ResumeQueueEntry message (ReturnCode 106): qe-1 is Running: ResumeQueueEntry is not possible\n"},
        {"--abort qe-3", 0, "qe-3: aborted\n", ""},
        {"--abort qe-4", 3, "",
         refused + "AbortQueueEntry message (ReturnCode 106): qe-4 is Completed: AbortQueueEntry is not possible\n"},
        {"--remove qe-4", 0, "qe-4: removed\n", ""},
        {"--remove qe-1", 3, "",
         refused + "RemoveQueueEntry message (ReturnCode 106): qe-1 is Running: RemoveQueueEntry is not possible\n"},
        {"--remove qe-9", 3, "", refused + "RemoveQueueEntry message (ReturnCode 105): no queue entry qe-9\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = device("commands", c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // ReturnCodes signed and spaced as the schema's integers may be: held, then refused.
    for (int status : {0, 3}) {
        Outcome const r = device("signed", "--hold qe-2", "signedcodes");
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(r.out, status == 0 ? "qe-2: held\n" : "");
    }
    // What the accepted commands did.
    Outcome const queue = device("commands", "--queue --all");
    for (auto const& line : {"qe-1  Running", "qe-2  Held", "qe-3  Aborted"}) {
        EXPECT_NE(queue.out.find(line), std::string::npos) << queue.out;
    }
    EXPECT_EQ(queue.out.find("qe-4"), std::string::npos) << queue.out;
}

TEST_F(DeviceTool, TheDevicesTextsAreShownToTheirFirstLineUnlessVerbose)
{
    // Once, on standard error; each line made safe to show, the lines after the first indented,
    // so that a device cannot add lines that pass for the tool's.
    std::string trace;
    for (int i = 0; i < 12; ++i) {
        trace += "\n  \u2409at com.example.press.Queue.step" + std::to_string(i) + "(Queue.java:" +
                 std::to_string(40 + i) + ")";
    }
    std::string const refused = "jdfencode: the device refused the HoldQueueEntry message (ReturnCode 6): ";
    struct Case {
        std::string behaviour;
        std::string arguments;
        int status;
        std::string out;
        std::string err;
    };
    Case const cases[] = {
        {"stacktrace", "--hold qe-2", 3, "",
         refused + "java.lang.IllegalStateException: queue entry locked (12 more lines; --verbose shows all)\n"},
        {"stacktrace", "--hold qe-2 --verbose", 3, "",
         refused + "java.lang.IllegalStateException: queue entry locked" + trace + "\n"},
        {"forges", "--hold qe-2", 3, "", refused + "tray 3 (1 more line; --verbose shows all)\n"},
        {"forges", "--hold qe-2 --verbose", 3, "",
         refused + "tray 3\n  ReturnCode: 0 \ufffd" "evil\ufffdx\n"},
        // The Notification of a command accepted.
        {"chatty", "--hold qe-2", 0, "qe-2: held\n",
         "jdfencode: qe-2: Information: Done at the end of the sheet (1 more line; --verbose shows all)\n"},
        {"chatty", "--resume qe-2 --verbose", 0, "qe-2: resumed\n",
         "jdfencode: qe-2: Information: Done at the end of the sheet\n  Tray 3 is open\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.behaviour + " " + c.arguments);
        Outcome const r = device("texts", c.arguments, c.behaviour);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(DeviceTool, MisbehavingDevicesAndUnreachableOnes)
{
    testsupport::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    struct Case {
        std::string arguments;
        int status;
        std::string err;
    };
    Case const cases[] = {
        {"--device " + device_->url("odd", "noqueuestatus") + " --queue", 3,
         "the device does not support the QueueStatus message: QueueStatus is not implemented"},
        {"--device " + device_->url("odd", "noqueuestatus") + " --wait qe-1", 3,
         "does not support the QueueStatus message"},
        {"--device " + device_->url("odd", "otherid") + " --status", 5,
         "not an answer to our message (its Response names another message)"},
        {"--device " + device_->url("odd", "otherid") + " --hold qe-2", 5, "not an answer to our message"},
        {"--device " + device_->url("odd", "notxml") + " --queue", 5, "not well-formed XML"},
        {"--device " + device_->url("odd", "nothttp") + " --queue", 5, "the device's answer is not HTTP"},
        {"--device " + device_->url("odd", "noqueue") + " --queue", 5,
         "the device's QueueStatus Response holds no Queue"},
        // A redirection is not followed, whatever its body holds.
        {"--device " + device_->url("odd", "redirects") + " --queue", 4, "HTTP status 307"},
        {"--device " + device_->url("odd", "noqueue") + " --wait qe-1 --poll 0.02", 5,
         "the device's QueueStatus Response holds no Queue"},
        // Answers that came but that cannot be read are not taken for a lost connection.
        {"--device " + device_->url("odd", "longheader") + " --queue", 5,
         "the device's answer has a header line longer than 100 KiB"},
        {"--device " + device_->url("odd", "manyheaders") + " --status", 5,
         "the device's answer has headers larger than 256 KiB"},
        {"--device " + device_->url("odd", "longchunk") + " --queue", 5,
         "the device's answer has a malformed chunked body"},
        {"--device " + device_->url("odd", "resets") + " --queue", 7, "cannot reach the device"},
        {"--device " + device_->url("odd", "drip") + " --queue --max-time 1", 6,
         "the exchange with the device took longer than its bound of 1 s"},
        {"--device http://127.0.0.1:" + std::to_string(closed.port()) + "/jmf --queue", 7,
         "cannot reach the device"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("jdfencode: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(DeviceTool, UsageErrors)
{
    std::string const url = device_->url("usage");
    struct Case {
        std::string arguments;
        std::string message;
    };
    Case const cases[] = {
        {"--queue", "--queue requires --device"},
        {"--device " + url, "--device needs one of --queue, --status, --wait"},
        {"--device " + url + " --queue --hold qe-1", "--queue excludes --hold"},
        {"--device " + url + " --wait", "--wait with --device needs a QUEUEENTRYID"},
        {"--device " + url + " --status --format json", "--format requires --check, --queue or --to-ticket"},
        {"--device http://127.0.0.1:99999/jmf --queue", "expected an http:// or https:// URL"},
        {"--device ftp://127.0.0.1/jmf --queue", "expected an http:// or https:// URL"},
        {"--device " + url + " --queue --poll 0", "--poll"},
        {"--device " + url + " --queue x.json", "TICKET"},
        {"--wait qe-1 x.json", "--wait requires --device or --submit"},
        {"--timeout 5 x.json", "--timeout requires --submit or --device"},
        {"--max-time 5 x.json", "--max-time requires --submit or --device"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(DeviceTool, AQueueEntryIdIsSentExactlyOrRefused)
{
    auto const messages = [&] {
        return std::distance(fs::directory_iterator(device_->received()), fs::directory_iterator());
    };
    auto const before = messages();
    struct Case {
        char const* id;  // for the shell's printf
        std::string reason;
    };
    Case const cases[] = {
        {"ctl\\001z", "holds U+0001, a character that XML cannot carry"},
        {"\\357\\277\\276", "holds U+FFFE, a character that XML cannot carry"},
        {"Brosch\\374re", "is not UTF-8 text"},  // Latin-1
        {"\\300\\257", "is not UTF-8 text"},       // an overlong form
        {"\\355\\240\\200", "is not UTF-8 text"},  // an encoded surrogate
    };
    for (char const* option : {"--status", "--wait", "--hold", "--resume", "--abort", "--remove"}) {
        for (Case const& c : cases) {
            std::string const arguments = std::string(option) + " \"$(printf '" + c.id + "')\"";
            SCOPED_TRACE(arguments);
            Outcome const r = device("ids", arguments);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(std::string("jdfencode: ") + option + ": the QUEUEENTRYID \"", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("\" " + c.reason + "\n"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(messages(), before);
    // Beyond ASCII, the ID that the device sees and names in its queue is the one given.
    std::string const id = "q\u00e9-3";
    Outcome const resumed = device("ids", "--resume " + id, "unicode");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    std::vector<fs::path> received(fs::directory_iterator(device_->received()), fs::directory_iterator());
    ASSERT_FALSE(received.empty());
    EXPECT_NE(testsupport::readFile(*std::max_element(received.begin(), received.end()))
                  .find("QueueEntryID=\"" + id + "\""),
              std::string::npos);
    EXPECT_NE(device("ids", "--queue", "unicode").out.find(id + "    Waiting"), std::string::npos);
}

TEST_F(DeviceTool, EveryMessageTheToolSendsIsValidJmf)
{
    for (char const* arguments :
         {"--queue", "--status", "--status qe-1", "--known-messages", "--hold qe-2", "--resume qe-2",
          "--abort qe-2", "--remove qe-2", "--wait qe-1 --poll 0.02"}) {
        SCOPED_TRACE(arguments);
        Outcome const r = device("messages", arguments);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    std::size_t messages = 0;
    for (auto const& file : fs::directory_iterator(device_->received())) {
        SCOPED_TRACE(file.path().string());
        std::string const text = testsupport::readFile(file.path());
        EXPECT_EQ(testsupport::unexpectedSchemaErrors(text), std::vector<std::string>{}) << text;
        ++messages;
    }
    EXPECT_GE(messages, 9u);
}

// ---- --submit: what the device does with the package ----

TEST_F(DeviceTool, ASubmissionIsAcceptedOnlyWhenTheDeviceTookItAndAnsweredOurCommand)
{
    // A print file large enough that a device that reads 64 KiB of it has not read the package.
    tool_.write("document.pdf", "%PDF-1.7\n" + std::string(3 << 20, 'x'));
    std::string const ticket = (fs::path(EXAMPLES_DIR) / "full.json").string();
    std::string const submit = "--package " + (tool_.dir() / "document.pdf").string() + " -o " +
                               (tool_.dir() / "copy.mjm").string() + " --submit ";
    struct Case {
        std::string behaviour;
        std::string options;
        int status;
        std::string err;
    };
    Case const cases[] = {
        // Depending on the transfer library, the device's early answer is read (and is not
        // taken for acceptance) or the connection it closed breaks the sending.
        {"partial", "", 7, "jdfencode: "},
        {"otherid", "", 5, "not an answer to our message"},
        {"nothttp", "", 5, "the device's answer is not HTTP"},
        {"longchunk", "", 5, "the device's answer has a malformed chunked body"},
        {"drip", "--max-time 1", 6, "took longer than its bound of 1 s"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.behaviour);
        tool_.write("copy.mjm", "an older package\n");
        Outcome const r = run(submit + device_->url("submit", c.behaviour) + " " + c.options + " " + ticket);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.behaviour == "partial") {
            EXPECT_EQ(testsupport::readFile(tool_.dir() / "copy.mjm"), "an older package\n");
        }
    }
}

TEST_F(DeviceTool, ASubmissionIsFollowedInEveryFormThatTheManualShows)
{
    std::string const ticket = tool_.write("brochure.json", R"({"jobName": "Brochure"})").string();
    Outcome const document = run(ticket);
    ASSERT_EQ(document.status, 0) << document.err;
    EXPECT_EQ(testsupport::unexpectedSchemaErrors(document.out), std::vector<std::string>{});
    std::string const submit = "--package " + tool_.write("brochure.pdf", "%PDF-1.7\n").string() + " --submit ";
    // After --submit, --wait takes no value: the word after it is the TICKET. Each form submits
    // to a device of its own, whose queue's jobs before it run first.
    struct Case {
        std::string before;  // between --submit URL and --wait
        std::string after;   // between --wait and TICKET
    };
    Case const cases[] = {
        {"--poll 0.02", ""},
        {"", "--poll 0.02"},
        {"--timeout 30 --max-time 30", "--poll 0.02"},
        {"-o " + (tool_.dir() / "sent.mjm").string() + " --poll 0.02", "--max-input-size 16"},
        {"", "--poll 0.02 --"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string const arguments = submit + device_->url("submit-form-" + std::to_string(i)) + " " +
                                      cases[i].before + " --wait " + cases[i].after + " " + ticket;
        SCOPED_TRACE(arguments);
        Outcome const followed = run(arguments);
        EXPECT_EQ(followed.status, 0) << followed.err;
        EXPECT_EQ(followed.out, "ReturnCode: 0\nQueueEntryID: qe-5\nqe-5: Completed\n");
        // Behind the waiting entry qe-2 until that one runs.
        EXPECT_EQ(withoutElapsed(followed.err).rfind("qe-5: Waiting, 2nd in line\n", 0), 0u) << followed.err;
        EXPECT_NE(followed.err.find("qe-5: Waiting, 1st in line"), std::string::npos) << followed.err;
        EXPECT_NE(followed.err.find("qe-5: Running, 75 of 100 (75%), Printing"), std::string::npos)
            << followed.err;
    }
    // The device named the entry it accepted: not in the queue at the first poll, it has left it.
    Outcome const vanished = run(submit + device_->url("submit-vanishes", "vanishes") + " --wait --poll 0.02 " + ticket);
    EXPECT_EQ(vanished.status, 10) << vanished.err;
    EXPECT_EQ(vanished.out, "ReturnCode: 0\nQueueEntryID: qe-5\nqe-5: no longer in the queue, not completed\n");
    // A QUEUEENTRYID beside the TICKET is still refused, and nothing is submitted.
    Outcome const twice = run(submit + device_->url("submit-form-twice") + " --wait qe-1 " + ticket);
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("--wait: after --submit it waits for the job submitted and takes no QUEUEENTRYID"),
              std::string::npos)
        << twice.err;
    EXPECT_EQ(device("submit-form-twice", "--queue").out.find("qe-5"), std::string::npos);
}

// ---- the library's outcomes where the tool does not reach ----

TEST(JmfClient, AMalformedUrlIsAUsageErrorAndAStopEndsTheExchange)
{
    pkg::DeviceOptions options;
    options.url = "http://127.0.0.1:99999/jmf";
    pkg::DeviceAnswer const bad = pkg::askDevice(options, pkg::JmfMessage::QueueStatus);
    EXPECT_EQ(bad.outcome, DeviceOutcome::BadUrl) << bad.message;

    testsupport::ClosedPort closed;
    options.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/jmf";
    options.stopRequested = [] { return true; };
    pkg::DeviceAnswer const stopped = pkg::askDevice(options, pkg::JmfMessage::QueueStatus);
    EXPECT_EQ(stopped.outcome, DeviceOutcome::Stopped) << stopped.message;

    // A message that cannot be made fails on our side, as a value: nothing is sent.
    auto const unknown = static_cast<pkg::JmfMessage>(99);
    pkg::DeviceAnswer const failed = pkg::askDevice(options, unknown);
    EXPECT_EQ(failed.outcome, DeviceOutcome::Failed) << failed.message;
    EXPECT_EQ(failed.message, "unknown JMF message");
    EXPECT_EQ(pkg::jmfMessageText(unknown, "m_1", "", "press"), "");
    EXPECT_STREQ(pkg::jmfMessageType(unknown), "");
}

}  // namespace
