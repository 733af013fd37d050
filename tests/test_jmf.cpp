// Following a job on a device over JMF: the device answers read from raw bytes, the messages
// the JMF client sends, and jdfencode --device against a test device on 127.0.0.1 that the tests
// start and stop themselves (tests/jmf_device.py).
#include <gtest/gtest.h>

#include <string>

#include "EncoderTestSupport.h"
#include "jdfpackage/Device.h"

namespace pkg = vyr::ctlrsvc::jdfpackage;
using pkg::DeviceOutcome;

namespace {

// Only the opening tag stands here. jmf() puts the Response elements after it and closes it, and
// they inherit the JDF namespace from it because they carry no prefix.
constexpr char const* kJmfHead =
    R"(<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" SenderID="press" Version="1.5">)";

// Builds a complete answer whose Content-Length is computed from the body, so a case with a wrong
// length has to cut the result afterwards. The head is the status line with its line end, which
// lets a case send another status, such as 503.
std::string http(std::string const& body, std::string const& head = "HTTP/1.1 200 OK\r\n")
{
    return head + "Content-Type: application/vnd.cip4-jmf+xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string jmf(std::string const& responses) { return kJmfHead + responses + "</JMF>"; }

// ---- answers read from raw bytes ----

TEST(DeviceAnswers, TheRawAnswerDecidesTheOutcome)
{
    // Its refID is M1, the message ID that the test passes to the reader, and ReturnCode 0 is what
    // makes it an acceptance. The queue entry ID qe-7 is checked after the table.
    std::string const accepted =
        jmf(R"(<Response ID="R1" refID="M1" Type="SubmitQueueEntry" ReturnCode="0">)"
            R"(<QueueEntry QueueEntryID="qe-7" Status="Waiting"/></Response>)");
    // The same JMF in chunks, built by a lambda that is called at once. The reader has to join the
    // pieces again before the text is well-formed XML.
    std::string const chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                [&] {
                                    std::string out;
                                    // substr stops at the end of the text, so the last piece
                                    // simply holds what remains and needs no case of its own.
                                    for (std::size_t i = 0; i < accepted.size(); i += 40) {
                                        std::string const piece = accepted.substr(i, 40);
                                        char size[16];
                                        // Chunk sizes are hexadecimal: a full piece of 40 bytes is
                                        // announced as 28. The ";x=y" added after the size is a
                                        // chunk extension, which the reader has to skip.
                                        std::snprintf(size, sizeof size, "%zx", piece.size());
                                        out += std::string(size) + ";x=y\r\n" + piece + "\r\n";
                                    }
                                    return out + "0\r\n\r\n";
                                }();
    struct Case {
        char const* name;
        std::string raw;
        DeviceOutcome outcome;
        std::string message;  // part of the message
        // 0 where the bytes break off or are malformed as HTTP. A complete answer with an unusable
        // body keeps its status, so the "not XML" row still expects 200.
        long httpStatus;
    };
    // In the "short of its length" row the first 100 bytes hold the 84 bytes of status line and
    // headers and only 16 bytes of the body, so the cut falls inside the body and not in the
    // headers.
    Case const cases[] = {
        {"Content-Length", http(accepted), DeviceOutcome::Accepted, "accepted the job", 200},
        {"chunked", chunked, DeviceOutcome::Accepted, "accepted the job", 200},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + http(accepted),
         DeviceOutcome::Accepted, "accepted", 200},
        {"to the end of the bytes", "HTTP/1.0 200 OK\n\n" + accepted, DeviceOutcome::Accepted,
         "accepted", 200},
        {"refused",
         http(jmf(R"(<Response refID="M1" Type="SubmitQueueEntry" ReturnCode="6"/>)")),
         DeviceOutcome::Refused, "refused the job (ReturnCode 6)", 200},
        // Without any refID the only Response of our Type stands for ours.
        {"no refID", http(jmf(R"(<Response Type="SubmitQueueEntry" ReturnCode="0"/>)")),
         DeviceOutcome::Accepted, "accepted", 200},
        {"no refID, two of our Type",
         http(jmf(R"(<Response Type="SubmitQueueEntry"/><Response Type="SubmitQueueEntry"/>)")),
         DeviceOutcome::NotJmf, "no Response to our SubmitQueueEntry message", 200},
        // A Response that names another message is not the answer to ours, even when it is the
        // only one of our Type.
        {"another refID",
         http(jmf(R"(<Response refID="M0" Type="SubmitQueueEntry" ReturnCode="0"/>)")),
         DeviceOutcome::NotJmf, "not an answer to our message", 200},
        {"HTTP error", http("oops", "HTTP/1.1 503 Busy\r\n"), DeviceOutcome::HttpError,
         "HTTP status 503", 503},
        {"not HTTP", "hello\r\n\r\n", DeviceOutcome::NotJmf, "is not HTTP", 0},
        {"nothing", "", DeviceOutcome::NotJmf, "is not HTTP", 0},
        {"ends in its headers", "HTTP/1.1 200 OK\r\nContent-Le", DeviceOutcome::NotJmf,
         "ends within its headers", 0},
        {"short of its length", http(accepted).substr(0, 100), DeviceOutcome::NotJmf,
         "ends before its Content-Length", 0},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         DeviceOutcome::NotJmf, "malformed chunked body", 0},
        {"not XML", http("Thank you!"), DeviceOutcome::NotJmf, "not well-formed XML", 200},
        {"XML, not JMF", http("<html/>"), DeviceOutcome::NotJmf, "XML but not JMF", 200},
        {"ReturnCode not a number",
         http(jmf(R"(<Response refID="M1" Type="SubmitQueueEntry" ReturnCode="x"/>)")),
         DeviceOutcome::NotJmf, "not an integer", 200},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is read as the answer to message M1 of type SubmitQueueEntry. Rows with another
        // refID or with two candidates therefore fail on the matching of the Response, not on
        // their HTTP part.
        pkg::DeviceAnswer const a =
            pkg::readDeviceAnswer(c.raw, "M1", pkg::kMaxDeviceAnswerBytes, "SubmitQueueEntry");
        EXPECT_EQ(a.outcome, c.outcome) << a.message;
        EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
        EXPECT_EQ(a.httpStatus, c.httpStatus);
    }
    pkg::DeviceAnswer const a = pkg::readDeviceAnswer(chunked, "M1", 1 << 20, "SubmitQueueEntry");
    EXPECT_EQ(a.queueEntryId, "qe-7");
    // The bound holds for the whole answer.
    pkg::DeviceAnswer const large = pkg::readDeviceAnswer(http(accepted), "M1", 100);
    // The headers alone take 84 bytes, so this otherwise acceptable answer exceeds 100 in total.
    // It is reported as NotJmf, with the bound named in the message.
    EXPECT_EQ(large.outcome, DeviceOutcome::NotJmf);
    EXPECT_NE(large.message.find("larger than 100 bytes"), std::string::npos) << large.message;
}

TEST(DeviceAnswers, QueueStatusAndJobPhasesReadIntoValues)
{
    // The answer mixes present, missing and malformed attributes, and hides a QueueEntry inside an
    // element of a foreign namespace, so that one read covers all these cases.
    std::string const raw = http(jmf(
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
        R"(</Notification></Response>)"));
    pkg::DeviceAnswer const a = pkg::readDeviceAnswer(raw, "Q1", 1 << 20, "QueueStatus");
    // ASSERT, not EXPECT: the checks below index into the lists, which would be empty after a
    // failed read. The size checks further down are ASSERTs for the same reason.
    ASSERT_EQ(a.outcome, DeviceOutcome::Accepted) << a.message;
    EXPECT_TRUE(a.hasQueue);
    EXPECT_EQ(a.queueStatus, "Running");
    // The text holds three QueueEntry elements, but the one inside x:Extra is not a child of Queue
    // and must not be counted.
    ASSERT_EQ(a.queue.size(), 2u);
    pkg::QueueEntry const& e = a.queue[0];
    EXPECT_EQ(e.queueEntryId + e.status + e.descriptiveName + e.jobId + e.jobPartId,
              "qe-1RunningBrochureJ1P1");
    EXPECT_EQ(e.priority, 50);
    EXPECT_EQ(e.submissionTime, "2026-01-01T10:00:00Z");
    EXPECT_EQ(e.endTime, "");
    // The entry has Priority="high". A value that is not a number leaves the field unset and does
    // not make the whole answer fail, unlike a malformed ReturnCode.
    EXPECT_EQ(a.queue[1].priority, std::nullopt);
    ASSERT_EQ(a.devices.size(), 1u);
    EXPECT_EQ(a.devices[0].deviceStatus, "Running");
    ASSERT_EQ(a.devices[0].jobPhases.size(), 1u);
    pkg::JobPhase const& p = a.devices[0].jobPhases[0];
    EXPECT_EQ(p.amount, 40);
    EXPECT_EQ(p.phaseAmount, 100);
    EXPECT_EQ(p.percentCompleted, 40.5);
    // TotalAmount is not in the JobPhase. A missing number is nullopt, so it stays distinct from
    // 0, while a missing text such as endTime above is just empty.
    EXPECT_EQ(p.totalAmount, std::nullopt);
    ASSERT_EQ(a.notifications.size(), 1u);
    // The texts of the two Comment elements are joined with one blank.
    EXPECT_EQ(a.notifications[0].text, "one two");
}

}  // namespace
