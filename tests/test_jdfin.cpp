// JDF in: documents read back into tickets. The encoder's own documents round trip byte for
// byte; other systems' shapes are read as far as a ticket has a place for them, and reported.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "RandomTickets.h"
#include "jdfin/TicketReader.h"
#include "ticketjson/TicketJson.h"

namespace {

namespace fs = std::filesystem;
namespace jdfin = vyr::ctlrsvc::jdfin;
using testsupport::Encoded;

// Documents encoded in one test carry the same time stamp.
class FixedTimeStamp : public ::testing::Environment {
public:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
};
::testing::Environment* const fixedTimeStamp =
    ::testing::AddGlobalTestEnvironment(new FixedTimeStamp);

// The notes of a reading, one per line, for failure messages.
std::string listed(jdfin::TicketReading const& reading)
{
    std::string text;
    for (jdfin::Note const& note : reading.notes) {
        text += std::to_string(note.line) + " " + note.path + ": " +
                jdfin::noteKindName(note.kind) + ": " + note.what + "\n";
    }
    return text;
}

// Reads the document back, writes and reads its JSON ticket, and encodes that: the same
// document, with nothing left out.
void expectRoundTrip(std::string const& document)
{
    jdfin::TicketReading const reading = jdfin::readTicket(document);
    ASSERT_EQ(reading.status, jdfin::ReadStatus::Read) << reading.problem;
    for (jdfin::Note const& note : reading.notes) {
        EXPECT_NE(note.kind, jdfin::NoteKind::LeftOut) << listed(reading);
    }
    std::string const json = vyr::tools::writeTicketJson(reading.ticket);
    Encoded const again = testsupport::encodeTicket(testsupport::ticketFromJson(json));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.xml, document) << testsupport::firstDifference(document, again.xml) << "\n"
                                   << json;
}

}  // namespace

TEST(JdfIn, EveryReferenceDocumentRoundTrips)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "tests" / "reference")) {
        SCOPED_TRACE(entry.path().filename().string());
        expectRoundTrip(testsupport::readFile(entry.path()));
    }
}

TEST(JdfIn, EveryExampleRoundTrips)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Encoded const e = testsupport::encodeJson(testsupport::readFile(entry.path()));
        ASSERT_TRUE(e.ok);
        expectRoundTrip(e.xml);
    }
}

TEST(JdfIn, RandomValidTicketsRoundTrip)
{
    fs::path const schema = fs::path(SOURCE_DIR) / "schema" / "ticket.schema.json";
    testsupport::RandomTickets tickets(nlohmann::json::parse(testsupport::readFile(schema)), 20270102);
    for (int i = 0; i < 500; ++i) {
        std::string const ticket = tickets.next().dump();
        SCOPED_TRACE(ticket);
        Encoded const e = testsupport::encodeJson(ticket);
        ASSERT_TRUE(e.ok);
        expectRoundTrip(e.xml);
    }
}
