// The read side of the document layer: limits, refusals, namespaces, RunIndex and the
// neutraliser of text from outside.
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include "HostileDocuments.h"
#include "jdf/Read.h"
#include "jdf/Text.h"
#include "jdfcheck/Check.h"
#include "jdfin/TicketReader.h"
#include "jdfpackage/Package.h"
#include "jdfpreview/Preview.h"

namespace {

namespace xml = XERCES_CPP_NAMESPACE;
using testsupport::HostileDocument;

struct ElementCounter : xml::DefaultHandler {
    std::size_t elements = 0;
    std::string rootLocalName;
    void startElement(XMLCh const*, XMLCh const* localName, XMLCh const*,
                      xml::Attributes const&) override
    {
        if (elements++ == 0) rootLocalName = JDF::toUtf8(localName);
    }
};

// How each reader of the layer takes a text: the refusal it throws.
struct Reader {
    char const* name;
    std::function<void(std::string const&)> read;
};

std::vector<Reader> readers()
{
    return {
        {"sax", [](std::string const& text) {
             ElementCounter counter;
             JDF::parseSax(text, counter);
         }},
        {"progressive sax", [](std::string const& text) {
             ElementCounter counter;
             JDF::parseSax(text, counter, {}, [] { return false; });
         }},
        {"dom", [](std::string const& text) { JDF::parseDom(text); }},
    };
}

TEST(ReadSide, HostileDocumentsGetOneRefusalFromEveryReader)
{
    for (HostileDocument const& hostile : testsupport::hostileDocuments()) {
        for (Reader const& reader : readers()) {
            SCOPED_TRACE(std::string(hostile.name) + " / " + reader.name);
            try {
                reader.read(hostile.text);
                ADD_FAILURE() << "read without a refusal";
            } catch (JDF::ReadError const& e) {
                EXPECT_EQ(e.reasonText(), hostile.refusal);
                EXPECT_GT(e.line(), 0u);
            }
        }
    }
}

// The libraries that read JDF give every hostile document the read side's refusal.
TEST(ReadSide, HostileDocumentsGetTheSameRefusalFromEveryLibrary)
{
    namespace check = vyr::ctlrsvc::jdfcheck;
    check::Checker const checker(check::defaultSchemaDirectory());
    check::Checker const rulesOnly("");
    Reader const libraries[] = {
        {"check", [&](std::string const& text) { checker.check(text); }},
        {"check without schema", [&](std::string const& text) { rulesOnly.check(text); }},
        {"package", [](std::string const& text) {
             std::string const problem = vyr::ctlrsvc::jdfpackage::readDocumentReference(text).problem;
             if (!problem.empty()) throw std::runtime_error(problem);
         }},
        {"preview", [](std::string const& text) {
             vyr::ctlrsvc::jdfpreview::readPreviewModel(text);
         }},
        {"jdfin", [](std::string const& text) {
             vyr::ctlrsvc::jdfin::TicketReading const reading = vyr::ctlrsvc::jdfin::readTicket(text);
             if (reading.status != vyr::ctlrsvc::jdfin::ReadStatus::Read) {
                 throw std::runtime_error(reading.problem);
             }
         }},
    };
    for (HostileDocument const& hostile : testsupport::hostileDocuments()) {
        for (Reader const& library : libraries) {
            SCOPED_TRACE(std::string(hostile.name) + " / " + library.name);
            try {
                library.read(hostile.text);
                ADD_FAILURE() << "read without a refusal";
            } catch (std::exception const& e) {
                EXPECT_NE(std::string(e.what()).find(hostile.refusal), std::string::npos)
                    << e.what();
            }
        }
    }
}

TEST(ReadSide, DepthLimitCountsOpenElementsOnly)
{
    JDF::ReadLimits limits;
    limits.maxDepth = 3;
    ElementCounter counter;
    // Three levels, the innermost empty, and siblings that do not add up.
    EXPECT_NO_THROW(JDF::parseSax("<a><b><c/><c/><c></c></b><b/></a>", counter, limits));
    EXPECT_NO_THROW(JDF::parseDom("<a><b><c/><c/><c></c></b><b/></a>", limits));
    try {
        JDF::parseDom("<a><b><c><d/></c></b></a>", limits);
        ADD_FAILURE() << "four levels read";
    } catch (JDF::ReadError const& e) {
        EXPECT_EQ(e.reason(), JDF::ReadReason::TooDeep);
        EXPECT_EQ(e.line(), 1u);
    }
}

TEST(ReadSide, SizeLimitIsCheckedBeforeParsing)
{
    JDF::ReadLimits limits;
    limits.maxBytes = 10;
    try {
        JDF::parseDom("<JDF>0123456789</JDF>", limits);
        ADD_FAILURE() << "read beyond the size limit";
    } catch (JDF::ReadError const& e) {
        EXPECT_EQ(e.reason(), JDF::ReadReason::TooLarge);
        EXPECT_STREQ(e.what(), "the document is larger than 10 bytes");
    }
}

TEST(ReadSide, ErrorsCarryPlaceAndXercesCode)
{
    try {
        JDF::parseDom("<JDF>\n  <a></b>\n</JDF>");
        ADD_FAILURE() << "a mismatched end tag read";
    } catch (JDF::ReadError const& e) {
        EXPECT_EQ(e.reason(), JDF::ReadReason::NotWellFormed);
        EXPECT_EQ(e.code(), static_cast<unsigned>(xml::XMLErrs::ExpectedEndOfTagX));
        EXPECT_EQ(e.line(), 2u);
        EXPECT_NE(std::string(e.what()).find("(line 2, column"), std::string::npos) << e.what();
    }
}

// A refused read is told in one form by the layer and by the libraries that read JDF: what was
// read, whether it is well-formed XML, the place when known and the reason.
TEST(ReadSide, RefusalsAreToldInOneForm)
{
    struct Case {
        char const* what;
        std::string text;
        std::string message;  // of the ticket, as the packaging library reads it
    };
    Case const cases[] = {
        {"a mismatched end tag", "<JDF>\n  <a></b>\n</JDF>",
         "the ticket is not well-formed XML (line 2, column 8: expected end of tag 'a')"},
        {"no XML at all", "",
         "the ticket is not well-formed XML (line 1, column 1: invalid document structure)"},
        {"a document type", "<!DOCTYPE JDF><JDF/>",
         "the ticket cannot be read as XML (the document declares a document type (<!DOCTYPE>), "
         "which JDF and JMF never use (line 1, column 15))"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ElementCounter counter;
            JDF::parseSax(c.text, counter);
            ADD_FAILURE() << "read without a refusal";
        } catch (JDF::ReadError const& e) {
            std::string const ticket = JDF::readErrorMessage("the ticket", e);
            EXPECT_EQ(ticket, c.message);
            auto const refusal = [](auto const& read) {
                try {
                    read();
                } catch (std::exception const& e) {
                    return std::string(e.what());
                }
                return std::string("read without a refusal");
            };
            EXPECT_EQ(vyr::ctlrsvc::jdfpackage::readDocumentReference(c.text).problem, ticket);
            EXPECT_EQ(refusal([&] { vyr::ctlrsvc::jdfpreview::readPreviewModel(c.text); }),
                      JDF::readErrorMessage("the document", e));
        }
    }
}

// The namespace of JDF and JMF, in either encoding; no other URI, however close, is it.
TEST(ReadSide, OneTestOfTheJdfNamespace)
{
    for (std::string const uri :
         {"http://www.CIP4.org/JDFSchema_1_1", "http://www.CIP4.org/JDFSchema_1_",
          "http://www.cip4.org/JDFSchema_1_1", "", "urn:x"}) {
        SCOPED_TRACE(uri);
        bool const jdf = uri == "http://www.CIP4.org/JDFSchema_1_1";
        EXPECT_EQ(JDF::isJdfNamespace(uri), jdf);
        EXPECT_EQ(JDF::isJdfNamespace(JDF::toUtf16(uri).c_str()), jdf);
    }
    EXPECT_FALSE(JDF::isJdfNamespace(static_cast<XMLCh const*>(nullptr)));
}

TEST(ReadSide, NamespacesAreOn)
{
    JDF::ParsedDocument const doc =
        JDF::parseDom("<jdf:JDF xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"><jdf:ResourcePool/>"
                      "</jdf:JDF>");
    EXPECT_EQ(JDF::toUtf8(doc.root()->getLocalName()), "JDF");
    EXPECT_EQ(JDF::toUtf8(doc.root()->getNamespaceURI()), "http://www.CIP4.org/JDFSchema_1_1");
    ElementCounter counter;
    JDF::parseSax("<x:JDF xmlns:x=\"urn:x\"><x:a/></x:JDF>", counter);
    EXPECT_EQ(counter.rootLocalName, "JDF");
    EXPECT_EQ(counter.elements, 2u);
    EXPECT_THROW(JDF::parseDom("<x:JDF/>"), JDF::ReadError);  // an undeclared prefix
}

TEST(ReadSide, ProgressiveReadStopsWhenDone)
{
    ElementCounter counter;
    std::string text = "<JDF>";
    for (int i = 0; i < 1000; ++i) text += "<a/>";
    text += "<broken";  // never reached
    JDF::parseSax(text, counter, {}, [&] { return counter.elements >= 2; });
    EXPECT_LT(counter.elements, 1000u);
}

TEST(ReadSide, RunIndexListsAsTheCheckerAcceptsThem)
{
    struct Case {
        char const* text;
        bool valid;
        std::vector<std::pair<long long, long long>> ranges;
    };
    Case const cases[] = {
        {"", true, {}},
        {"0", true, {{0, 0}}},
        {"0 ~ 1", true, {{0, 1}}},
        {"0~1", true, {{0, 1}}},
        {" 2 ~-1  4 7~8 ", true, {{2, -1}, {4, 4}, {7, 8}}},
        {"0 ~ INF", true, {{0, LLONG_MAX}}},
        {"5 ~ 2", true, {{5, 2}}},
        {"99999999999999999999", true, {{LLONG_MAX, LLONG_MAX}}},
        {"0 ~", false, {}},
        {"~ 1", false, {}},
        {"a", false, {}},
        {"1.5", false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const parsed = JDF::parseRunIndex(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!parsed) continue;
        std::vector<std::pair<long long, long long>> got;
        for (JDF::RunRange const& r : *parsed) got.emplace_back(r.first, r.last);
        EXPECT_EQ(got, c.ranges);
    }
    auto const written = JDF::parseRunIndex("5  ~2");
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)[0].firstText, "5");
    EXPECT_EQ((*written)[0].lastText, "2");
    EXPECT_TRUE((*written)[0].range);
}

TEST(ReadSide, NeutralisedTextShowsNoControls)
{
    struct Case {
        std::string in;
        std::string out;
    };
    Case const cases[] = {
        {"plain Straße 東京", "plain Straße 東京"},
        {"a\nb\rc\td", "a\u240Ab\u240Dc\u2409d"},
        {std::string("nul\0x", 5), "nul\uFFFDx"},
        {"esc\x1b[2J del\x7f", "esc\uFFFD[2J del\u2421"},
        {"csi\u009B2J nel\u0085x", "csi\uFFFD2J nel\uFFFDx"},
        {"ls\u2028ps\u2029", "ls\uFFFDps\uFFFD"},
        {"\u202Egnp.exe \u2066x\u2069 \u200E\u200F\u061C", "\uFFFDgnp.exe \uFFFDx\uFFFD \uFFFD\uFFFD\uFFFD"},
        {"bad \xC3 byte \xF0\x9F\x98\x80", "bad \uFFFD byte \U0001F600"},
        {"\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"},  // right-to-left letters stay
    };
    for (Case const& c : cases) EXPECT_EQ(JDF::neutralised(c.in), c.out) << c.in;
}

}  // namespace
