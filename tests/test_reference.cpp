// Whole documents: every example ticket encodes to the document committed beside the tests,
// byte for byte, so that any change of a writer, of element order or of the serialiser shows
// as a difference. JDFENC_UPDATE_REFERENCES=1 writes the documents instead, for a change that
// is meant (review the diff of tests/reference/ before committing it).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "EncoderTestSupport.h"

namespace fs = std::filesystem;

TEST(References, EveryExampleTicketEncodesToItsValidReferenceDocument)
{
    // The Created audit's TimeStamp is fixed, as for reproducible builds.
    ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
    char const* update = std::getenv("JDFENC_UPDATE_REFERENCES");
    bool const updating = update != nullptr && std::string(update) == "1";
    fs::path const references = fs::path(SOURCE_DIR) / "tests" / "reference";

    std::vector<fs::path> tickets;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() == ".json") tickets.push_back(entry.path());
    }
    ASSERT_FALSE(tickets.empty());
    for (fs::path const& ticket : tickets) {
        SCOPED_TRACE(ticket.filename().string());
        testsupport::Encoded const e = testsupport::encodeJson(testsupport::readFile(ticket));  // validates
        ASSERT_TRUE(e.ok);
        fs::path const reference = references / ticket.filename().replace_extension(".jdf");
        if (updating) {
            std::ofstream(reference, std::ios::binary) << e.xml;
            continue;
        }
        ASSERT_TRUE(fs::exists(reference)) << reference << " is missing (JDFENC_UPDATE_REFERENCES=1 writes it)";
        std::string const expected = testsupport::readFile(reference);
        EXPECT_TRUE(e.xml == expected) << reference.filename().string() << " differs "
                                       << testsupport::firstDifference(expected, e.xml);
    }
    // Every reference belongs to an example.
    for (auto const& entry : fs::directory_iterator(references)) {
        fs::path json = entry.path();
        json.replace_extension(".json");
        EXPECT_TRUE(fs::exists(fs::path(EXAMPLES_DIR) / json.filename())) << entry.path() << " has no ticket";
    }
}
