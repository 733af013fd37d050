// Robustness: a failure at every library operation and every ticket settings accessor call of a
// full ticket, failures of the persistence client, eight encoders on eight threads, hostile and
// extreme tickets, the command-line tool on hostile files, and the fuzzers' regression inputs.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "../fuzz/JdfInChecks.h"
#include "../fuzz/ReaderChecks.h"
#include "../fuzz/TicketChecks.h"
#include "EncoderTestSupport.h"
#include "JDFEncoder.h"
#include "dustrace/trace.h"
#include "jdf/Read.h"
#include "jdf/Testing.h"
#include "persistlib/Resource.h"

namespace fs = std::filesystem;
namespace ts = vyr::iface::ticketsettingsi;
namespace accessors = vyr::iface::ticketsettingsi::testing;
using namespace testsupport;
using vyr::ctlrsvc::jdfencoder::IJDFEncoder;
using vyr::ctlrsvc::jdfencoder::JDFEncoder;
using vyr::ctlrsvc::persistlib::PersistException;
using vyr::ctlrsvc::persistlib::PersistStore;

namespace {

// Reads and parses the file on every call, so each caller gets a ticket of its own that it may
// change without affecting other tests.
TicketSettings fullTicket() { return ticketFromJson(readFile(fs::path(EXAMPLES_DIR) / "full.json")); }

// The full ticket folded as a Z-fold on the large sheet, so that the encoder also reads the
// persisted limit (seeded by the test).
constexpr int kZFoldLimit = 3640;
TicketSettings fullTicketWithZFold()
{
    TicketSettings ticket = fullTicket();
    // A local copy: the fold settings made on it reach the ticket only through setFinishing at the
    // end.
    ts::FinishingSettings finishing = ticket.getFinishing();
    finishing.setFoldMethod(ts::FoldMethod::ZFold);
    // Both sides come to 3640 - 18 = 3622, so the sheet lies just under the limit that the tests
    // seed. The persistence test checks that this choice makes the encoder write
    // vyr:ZFoldLargeSheetsOnly, which shows that the limit was read.
    finishing.setFoldFormatSizeWidth(kZFoldLimit - 18);
    finishing.setFoldFormatSizeLength(kZFoldLimit - 18);
    ticket.setFinishing(finishing);
    return ticket;
}

// Collects what went wrong across many rounds and reports the first few only.
struct Findings {
    // Keeps every finding, so that the tests can report the full number beside the shortened list.
    std::vector<std::string> all;
    void add(std::string const& what) { all.push_back(what); }
    std::string firstFew() const
    {
        // One indented line per finding, ten at most: 25 findings give the first ten, none gives
        // an empty string.
        std::string text;
        for (std::size_t i = 0; i < all.size() && i < 10; ++i) text += "  " + all[i] + "\n";
        return text;
    }
};

// Whether an encoder holds no handle into a document: its clean-up then has nothing to do.
bool holdsNoHandles(JDFEncoder& encoder)
{
    // The capture has to exist before CleanUp runs, because the check rests on CleanUp tracing
    // something when it still finds a handle. The check also does the clean-up itself, so a handle
    // left by one round is reported there and does not carry over into the next.
    TraceCapture capture;
    encoder.CleanUp();
    return capture.messages.empty();
}

// ---- documents ----

namespace xml = XERCES_CPP_NAMESPACE;

// The document through the layer's read side; none when it does not read.
std::optional<JDF::ParsedDocument> parse(std::string const& document)
{
    // Only a ReadError counts as "does not read". Any other exception passes through and fails the
    // test that called.
    try {
        return JDF::parseDom(document);
    } catch (JDF::ReadError const&) {
        return std::nullopt;
    }
}

// Joins the direct text children only, so text inside child elements is left out. A parser may
// split one long text into several nodes, which is why they are all appended rather than the first
// one taken. The element must not be null.
std::string textOf(xml::DOMElement const* e)
{
    std::string text;
    for (xml::DOMNode const* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
        if (c->getNodeType() == xml::DOMNode::TEXT_NODE) JDF::detail::appendUtf8(text, c->getNodeValue());
    }
    return text;
}

// The text of the root's Comment of that Name, or "(none)".
std::string commentText(std::string const& document, std::string const& name)
{
    // Held in a local for the whole walk, since the element pointers below come from this
    // document.
    std::optional<JDF::ParsedDocument> const parsed = parse(document);
    // A marker different from "(none)", so that a failed comparison tells an unreadable document
    // from one without the comment.
    if (!parsed) return "(not parsed)";
    // Looks at the root's own child elements only, and the first match in document order wins. A
    // Comment without a Name yields an empty attribute value, so it cannot match a name that is
    // not empty.
    for (auto const* c = parsed->root()->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling()) {
        if (JDF::detail::toUtf8(c->getTagName()) == "Comment" &&
            JDF::detail::toUtf8(c->getAttribute(u"Name")) == name) {
            return textOf(c);
        }
    }
    return "(none)";
}

// ---- tickets with every number set ----

namespace numbers {

using namespace vyr::iface;
using namespace vyr::iface::ticketsettingsi;

// One overload of setEvery per record type, all declared before the template below. Ordinary
// lookup from a template sees only what is declared before it, and argument-dependent lookup
// searches the namespaces of the records, not this one. The declarations also let records refer to
// each other in whatever order TS_RECORDS lists them.
#define RT_DECLARE_(ns, Name) void setEvery(ns::Name& record, int value, bool enumerations);
TS_RECORDS(RT_DECLARE_)
#undef RT_DECLARE_

template <typename Record>
Record withEvery(Record record, int value, bool enumerations)
{
    // Works on the by-value parameter, so the caller's record stays as it was and the changed copy
    // is returned.
    setEvery(record, value, enumerations);
    return record;
}

// Every int (and with enumerations, every enumeration) of a record and of the records it holds
// becomes value; nested records are made present; list items keep their number.
#define RT_SET_Int(Type, Name) record.set##Name(value);
// The cast is unchecked on purpose of the test: INT_MAX or -1 reaches the encoder as an
// enumeration value whether or not an enumerator has that number. Without the flag the field keeps
// the ticket's own choice.
#define RT_SET_Enum(Type, Name)                                                                      \
    if (enumerations) record.set##Name(static_cast<Type>(value));
// Booleans and texts expand to nothing and so keep their values. The empty macros must still
// exist, because RT_FIELD_ forms the macro's name from the field's kind.
#define RT_SET_Bool(Type, Name)
#define RT_SET_Text(Type, Name)
// Get, fill, set back. The setter runs even where the record was absent, which is how a default
// ticket becomes completely filled. Nothing stops the descent but the end of the nesting, so a
// record type that held itself through fields of this kind would recurse without end.
#define RT_SET_Record(Type, Name) record.set##Name(withEvery(record.get##Name(), value, enumerations));
// Changes a copy of the list and then stores it, since the items are edited in the local. An empty
// list stays empty, so the records it could hold are reached only when the ticket already has
// some.
#define RT_SET_List(Type, Name)                                                                      \
    {                                                                                                \
        auto list = record.get##Name();                                                              \
        for (auto& item : list) setEvery(item, value, enumerations);                                \
        record.set##Name(list);                                                                      \
    }
// Selects the setter by pasting the field's kind: an Int field expands RT_SET_Int, a List field
// RT_SET_List. A new kind in the TS_FIELDS_ lists needs its own RT_SET_ macro here, or this does
// not compile.
#define RT_FIELD_(Kind, Type, Name) RT_SET_##Kind(Type, Name)
#define RT_DEFINE_(ns, Name)                                                                         \
    void setEvery(ns::Name& record, int value, bool enumerations) { TS_FIELDS_##Name(RT_FIELD_) }
TS_RECORDS(RT_DEFINE_)
#undef RT_DEFINE_
#undef RT_FIELD_

}  // namespace numbers

// ---- the command-line tool ----

using ToolOutcome = ToolRunner::Outcome;

// Googletest builds a new fixture for each test, so each test has its own ToolRunner.
class HostileFiles : public ::testing::Test {
protected:
    fs::path write(std::string const& name, std::string const& text) { return tool_.write(name, text); }
    // The single quotes keep a path with spaces together as one argument, so the path itself must
    // not contain a single quote.
    ToolOutcome run(std::string const& ticketPath) { return tool_.run("'" + ticketPath + "'"); }

    // Must stay declared before dir_, which is initialised from it: members are initialised in the
    // order of their declaration.
    ToolRunner tool_;
    fs::path const& dir_ = tool_.dir();
};

}  // namespace

// ---- fault injection ----

// A library failure at each operation of the full ticket: false, the failure traced with the
// library's message, the caller's string unchanged, no handle left, and the same encoder then
// encodes the ticket as a fresh one does.
TEST(FaultInjection, FullTicketFailsCleanlyAtEveryLibraryOperation)
{
    TicketSettings const ticket = fullTicket();
    Encoded const reference = encodeTicket(ticket);
    ASSERT_TRUE(reference.ok);
    // Read straight after the reference encode, because it counts the last run only.
    long long const operations = JDF::testing::LastOperationCount();
    // Guards the loop below: with a count of zero it would run no round, record no finding and
    // pass.
    ASSERT_GT(operations, 500);
    std::string const expected = withoutTimeStamp(reference.xml);

    // One encoder serves all rounds, so state left behind by a failed job has the chance to show
    // in the job that follows it.
    JDFEncoder encoder;
    Findings findings;
    for (long long k = 1; k <= operations; ++k) {
        std::string const at = "operation " + std::to_string(k) + ": ";
        // A recognisable text rather than an empty string, so that both clearing and partly
        // writing the output would be noticed.
        std::string out = "previous contents";
        bool ok = true;
        std::vector<std::string> messages;
        {
            // The capture gets a block of its own, so that it has ended before holdsNoHandles
            // opens another one. The messages are copied out for the checks after the block.
            TraceCapture capture;
            JDF::testing::SetFailAtOperation(k);
            ok = encoder.encode("job", ticket, out);
            // Switched off before the follow-up job, which has to succeed.
            JDF::testing::SetFailAtOperation(0);
            messages = capture.messages;
        }
        if (ok) findings.add(at + "encode succeeded");
        if (out != "previous contents") findings.add(at + "the caller's string changed");
        std::string const traced =
            "Failed to create ticket with injected failure at library operation " + std::to_string(k);
        // The whole message must match, for round 7 ending in "library operation 7", which shows
        // that the failure came from the operation that was armed. Other messages may stand beside
        // it.
        if (std::find(messages.begin(), messages.end(), traced) == messages.end()) {
            findings.add(at + "no trace \"" + traced + "\"");
        }
        if (!holdsNoHandles(encoder)) findings.add(at + "handles left after the failure");
        std::string next;
        // The job is named differently from the failed one, yet the document must equal the
        // reference once the time stamp is removed.
        if (!encoder.encode("next", ticket, next) || withoutTimeStamp(next) != expected) {
            findings.add(at + "the next job differs");
        }
    }
    EXPECT_TRUE(findings.all.empty()) << findings.all.size() << " findings, first:\n" << findings.firstFew();

    // The loop reached the last operation: one beyond it is never reached.
    std::string out;
    // With 800 operations this arms number 801: the encode must succeed and count 800 again. That
    // shows the count is stable from run to run and that the loop left out no operation at the
    // end.
    JDF::testing::SetFailAtOperation(operations + 1);
    EXPECT_TRUE(encoder.encode("job", ticket, out));
    JDF::testing::SetFailAtOperation(0);
    EXPECT_EQ(JDF::testing::LastOperationCount(), operations);
    std::printf("[ robust   ] library fault injection covered %lld operations of the full ticket\n",
                operations);
    RecordProperty("library_operations_covered", std::to_string(operations));
}

// An exception of the persistence client leaves encode unchanged, after clean-up, with the
// registration ended; the encoder goes on as before.
TEST(FaultInjection, PersistenceFailurePassesThroughAfterCleanUp)
{
    // The store is shared by the whole process, so values left by another test are removed before
    // the limit is seeded. The seeding has to come before the reference is encoded, or the
    // reference would lack the large-sheet entry.
    PersistStore::clear();
    PersistStore::setInt(vyr::ctlrsvc::jdfencoder::kZFoldLimitResource, vyr::ctlrsvc::jdfencoder::kZFoldLimitAttribute, kZFoldLimit);
    TicketSettings const ticket = fullTicketWithZFold();
    Encoded const reference = encodeTicket(ticket);
    ASSERT_TRUE(reference.ok);
    // The persisted limit was read: the large-sheet GeneralID is there.
    ASSERT_NE(reference.xml.find("vyr:ZFoldLargeSheetsOnly"), std::string::npos);

    JDFEncoder encoder;
    // The four client operations fail one at a time, with a complete job after each. The same
    // encoder is used throughout, so a failure in one round must not disturb the next.
    for (char const* operation : {"getRoot", "getResource", "hasAttribute", "getAttribute"}) {
        SCOPED_TRACE(operation);
        std::string out = "previous contents";
        PersistStore::failNext(operation);
        try {
            // The result is not looked at, because the exception should leave encode before there
            // is one. Reaching the line after this is the failure.
            encoder.encode("job", ticket, out);
            ADD_FAILURE() << "encode did not pass the exception on";
        } catch (PersistException const& e) {
            EXPECT_EQ(std::string(e.what()), std::string("persistence service failed in ") + operation);
        }
        PersistStore::failNext("");
        EXPECT_EQ(out, "previous contents");
        // Encode was left by an exception here, so a count of zero means that the registration
        // ended during unwinding and not only on the normal way out.
        EXPECT_EQ(PersistStore::activeRegistrations(), 0);
        EXPECT_TRUE(holdsNoHandles(encoder));
        std::string next;
        ASSERT_TRUE(encoder.encode("next", ticket, next));
        EXPECT_EQ(withoutTimeStamp(next), withoutTimeStamp(reference.xml));
    }
    // Leaves no seeded limit behind for the tests that run later in this process.
    PersistStore::clear();
}

// An exception of the ticket settings at each accessor call that encode makes for the full
// ticket: it leaves encode unchanged, after clean-up, with no registration left open.
TEST(FaultInjection, TicketSettingsFailureAtEveryAccessorCall)
{
    PersistStore::clear();
    PersistStore::setInt(vyr::ctlrsvc::jdfencoder::kZFoldLimitResource, vyr::ctlrsvc::jdfencoder::kZFoldLimitAttribute, kZFoldLimit);
    TicketSettings const ticket = fullTicketWithZFold();
    JDFEncoder encoder;
    std::string reference;
    // A call number that is never reached, so the encode runs to its end while the calls are
    // counted. The ticket was built before this line, which keeps the getter call made in building
    // it away from the encode.
    accessors::SetFailAtAccessor(LLONG_MAX);  // counts only
    ASSERT_TRUE(encoder.encode("job", ticket, reference));
    long long const calls = accessors::AccessorCallCount();
    accessors::SetFailAtAccessor(0);
    // As with the library operations, a lower bound keeps the loop from passing because it covered
    // next to nothing.
    ASSERT_GT(calls, 500);
    std::string const expected = withoutTimeStamp(reference);

    Findings findings;
    for (long long k = 1; k <= calls; ++k) {
        std::string const at = "accessor call " + std::to_string(k) + ": ";
        std::string out = "previous contents";
        accessors::SetFailAtAccessor(k);
        // Unlike a library failure, which encode turns into false and a trace, a failure of the
        // settings must arrive here as the exception itself. The handler for AccessorFault comes
        // first since handlers are tried in order, and the general one would take it otherwise.
        try {
            encoder.encode("job", ticket, out);
            findings.add(at + "encode did not pass the exception on");
        } catch (accessors::AccessorFault const& e) {
            // The number in the message proves that call k failed and not another one, and that
            // the exception was not replaced on its way through the encoder.
            if (std::string(e.what()) !=
                "injected failure at ticket settings accessor call " + std::to_string(k)) {
                findings.add(at + "another exception arrived: " + e.what());
            }
        } catch (std::exception const& e) {
            // Recorded rather than passed on, so that one wrong exception does not end the run and
            // the remaining calls are still tried.
            findings.add(at + "another exception arrived: " + e.what());
        }
        // Must come before the checks below: the follow-up job reads the same ticket and has to
        // get through.
        accessors::SetFailAtAccessor(0);
        if (out != "previous contents") findings.add(at + "the caller's string changed");
        if (PersistStore::activeRegistrations() != 0) findings.add(at + "a registration is open");
        if (!holdsNoHandles(encoder)) findings.add(at + "handles left after the failure");
        std::string next;
        if (!encoder.encode("next", ticket, next) || withoutTimeStamp(next) != expected) {
            findings.add(at + "the next job differs");
        }
    }
    EXPECT_TRUE(findings.all.empty()) << findings.all.size() << " findings, first:\n" << findings.firstFew();
    std::printf("[ robust   ] ticket settings fault injection covered %lld accessor calls\n", calls);
    RecordProperty("accessor_calls_covered", std::to_string(calls));
    PersistStore::clear();
}

// ---- concurrency ----

// Eight threads, one encoder each, encode a mixed set of tickets many times, with tracing on:
// every document is the one that the ticket gives when encoded alone.
TEST(Concurrency, EightEncodersOnEightThreadsGiveTheDocumentsOfOneThread)
{
    std::vector<TicketSettings> tickets;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() == ".json") tickets.push_back(ticketFromJson(readFile(entry.path())));
    }
    // Two tickets are added to the examples: one whose job name holds all 256 byte values, zero
    // included, and one with INT_MAX in each int and enumeration. Replacement of bad text and odd
    // enumeration values are thus exercised under concurrency as well.
    TicketSettings hostile = fullTicket();
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    hostile.setJobName(everyByte);
    tickets.push_back(hostile);
    tickets.push_back(numbers::withEvery(TicketSettings(), INT_MAX, true));
    ASSERT_GE(tickets.size(), 8u);

    // Parallel to tickets: expected[i] is the document of tickets[i]. It is filled before the
    // threads start and only read by them.
    std::vector<std::string> expected;
    {
        auto encoder = IJDFEncoder::Create();
        for (TicketSettings const& ticket : tickets) {
            std::string document;
            ASSERT_TRUE(encoder->encode("alone", ticket, document));
            expected.push_back(withoutTimeStamp(document));
        }
    }

    // Atomic because the sink is called from all the encoding threads. The sink captures nothing
    // and gets the counter through its pointer argument, so the counter has to outlive the
    // registration of the sink.
    std::atomic<long> records{0};
    trace_set_sink([](dus::TraceRecord const&, void* count) { ++*static_cast<std::atomic<long>*>(count); },
                   &records);
    trace_set_level(2);
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    // The threads only count, and the expectations are checked once after the join. A count above
    // zero also tells failed jobs from differing documents.
    std::atomic<int> failed{0};
    std::atomic<int> differing{0};
    std::atomic<int> encoded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Everything is captured by reference except t, which the loop goes on changing while the
        // thread runs. The references stay valid because the threads are joined before this
        // function returns.
        threads.emplace_back([&, t] {
            auto encoder = IJDFEncoder::Create();
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < tickets.size(); ++i) {
                    // Shifts each thread's starting point by three tickets, so that different
                    // tickets tend to be encoded at the same moment. With 10 tickets, thread 4
                    // starts at 12 % 10 = 2. The wrap-around still takes each thread through every
                    // ticket once per round.
                    std::size_t const which = (i + static_cast<std::size_t>(t) * 3) % tickets.size();
                    std::string document;
                    // The reference run passed "alone" here, and the documents are still compared
                    // for equality, so this argument must not show in the document.
                    if (!encoder->encode("threaded", tickets[which], document)) {
                        ++failed;
                    } else if (withoutTimeStamp(document) != expected[which]) {
                        ++differing;
                    }
                    ++encoded;
                }
            }
        });
    }
    // Joining comes before the sink is removed and the counters are read, so no thread is still
    // tracing or counting by then.
    for (std::thread& thread : threads) thread.join();
    trace_set_level(0);
    trace_set_sink(nullptr, nullptr);
    // With 10 tickets this is 8 * 12 * 10 = 960. It shows that every thread went through all its
    // rounds, which the two zero counts below would not show by themselves.
    EXPECT_EQ(encoded.load(), kThreads * kRounds * static_cast<int>(tickets.size()));
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(differing.load(), 0);
    // Without this the test could pass with tracing off, and the trace path would not have been
    // run in parallel at all.
    EXPECT_GT(records.load(), 0);
}

// ---- hostile and extreme tickets ----

// Texts are written as they are when they are valid UTF-8 that XML can carry; every maximal
// invalid byte sequence, and every character that XML cannot carry, becomes U+FFFD.
TEST(HostileTickets, TextsAreKeptOrReplacedCharacterByCharacter)
{
    std::string const fffd = "\xEF\xBF\xBD";
    std::string everyByte;
    std::string everyByteWritten;
    for (int b = 1; b < 256; ++b) {
        everyByte.push_back(static_cast<char>(b));
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows.
        bool const keptControl = b == 0x09 || b == 0x0A || b == 0x0D;
        // In ascending order no byte from 0x80 up starts a valid sequence: the continuation bytes
        // come before the lead bytes, and each lead byte is followed by something other than a
        // continuation. So each one is replaced singly. That makes 28 controls and 128 high bytes,
        // 156 replacements, with 99 bytes kept.
        everyByteWritten += (b < 0x20 && !keptControl) || b >= 0x80 ? fffd : std::string(1, static_cast<char>(b));
    }
    // The "&amp;" has to come back as these five characters, so its ampersand must be escaped
    // again. Tab and line ends matter as well: an XML parser turns literal ones in an attribute
    // into spaces and reads a literal carriage return with line feed as one line feed, so they
    // survive only as character references.
    std::string const metacharacters = "<tag a=\"1\" b='2'>&amp; ]]> \t tab\nline\r\nend</tag>";
    struct Case {
        char const* what;
        std::string text;
        std::string written;
    };
    // The number of replacements follows from how far each sequence is valid. E2 82 is a correct
    // beginning of a character and gives one. C0 never starts a character, so C0 AF gives two. ED
    // may not be followed by A0, nor F4 by 90, so those sequences fall apart into three and four
    // single bytes. EF BF BE is well formed but stands for a character that XML excludes, and
    // gives one.
    Case const cases[] = {
        {"every byte 1 to 255", everyByte, everyByteWritten},
        {"XML metacharacters and line ends", metacharacters, metacharacters},
        {"valid multibyte UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x96\xA8",
         "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x96\xA8"},
        {"overlong slash", "a\xC0\xAFz", "a" + fffd + fffd + "z"},
        {"truncated euro sign", "a\xE2\x82z", "a" + fffd + "z"},
        {"encoded surrogate", "a\xED\xA0\x80z", "a" + fffd + fffd + fffd + "z"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80z", "a" + fffd + fffd + fffd + fffd + "z"},
        {"noncharacter U+FFFE", "a\xEF\xBF\xBEz", "a" + fffd + "z"},
        {"lone continuation bytes", "\x80\xBF", fffd + fffd},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        TicketSettings ticket;
        ticket.setJobName(c.text);
        // The same text goes three ways through the encoder: the job name and the cost centre into
        // attributes, the operator notes into element text. Attributes and text are escaped by
        // different rules, so each is compared.
        ts::UncategorizedSettings misc;
        misc.setOperatorNotes(c.text);
        misc.setCostCentre(c.text);
        ticket.setMisc(misc);
        Encoded e = encodeTicket(ticket);
        ASSERT_TRUE(e.ok);
        EXPECT_TRUE(ticketchecks::documentProblems(e.xml, ticket).empty());
        EXPECT_EQ(attribute(e.xml, "", "DescriptiveName"), c.written);
        EXPECT_EQ(attribute(e.xml, "ResourcePool/CustomerInfo", "vyr:AccountingCostCenter"), c.written);
        EXPECT_EQ(commentText(e.xml, "Instruction"), c.written);
    }

    // A zero byte is replaced, in attributes and in comment text alike.
    TicketSettings ticket;
    // The length is given because construction from the literal alone would stop at the zero byte:
    // 6 + 1 + 5 = 12 characters.
    ticket.setJobName(std::string("before\0after", 12));
    ts::UncategorizedSettings misc;
    misc.setOperatorNotes(std::string("before\0after", 12));
    ticket.setMisc(misc);
    Encoded e = encodeTicket(ticket);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(attribute(e.xml, "", "DescriptiveName"), "before" + fffd + "after");
    EXPECT_EQ(commentText(e.xml, "Instruction"), "before" + fffd + "after");
}

TEST(HostileTickets, TenMegabytesOfOperatorNotesComeBackWhole)
{
    std::string notes;
    // The literal is split before the "e" because a hexadecimal escape takes in all hex digits
    // that follow, and "\x9Fe" would be read as one number. One piece has 25 bytes and is only
    // appended whole, so the notes end at 419431 pieces, 10485775 bytes, with no character cut in
    // two.
    std::string const piece = "Gr\xC3\xBC\xC3\x9F" "e <&> \"quoted\" \xE2\x82\xAC\n";
    while (notes.size() < 10 * 1024 * 1024) notes += piece;
    TicketSettings ticket;
    ts::UncategorizedSettings misc;
    misc.setOperatorNotes(notes);
    ticket.setMisc(misc);
    Encoded e = encodeTicket(ticket);
    ASSERT_TRUE(e.ok);
    // Compared with the notes themselves, so any loss or change along the way would show, whether
    // it came from escaping, from buffering or from text split over several nodes.
    EXPECT_EQ(commentText(e.xml, "Instruction"), notes);
}

// Every int, and every enumeration, of every record at the extremes of int: encoded, valid,
// with the texts in place.
TEST(HostileTickets, EveryNumberAtTheExtremesOfInt)
{
    // Beside the two extremes, -1 and 0 are the values next to the border between negative and
    // positive. With the flag for enumerations this makes eight documents.
    for (int value : {INT_MIN, INT_MAX, -1, 0}) {
        for (bool enumerations : {false, true}) {
            SCOPED_TRACE(std::to_string(value) + (enumerations ? " in every int and enumeration"
                                                               : " in every int of the full ticket"));
            // Starts from the full ticket because lists keep their number of items: from an empty
            // ticket, records that occur only in lists would not be reached.
            TicketSettings const ticket = numbers::withEvery(fullTicket(), value, enumerations);
            Encoded e = encodeTicket(ticket);
            ASSERT_TRUE(e.ok);
            EXPECT_TRUE(ticketchecks::documentProblems(e.xml, ticket).empty());
        }
    }
}

TEST(HostileTickets, LengthsAtTheExtremesOfIntInPoints)
{
    struct Case {
        double tenths;
        char const* points;
    };
    Case const cases[] = {{INT_MAX, "608735521.984"}, {INT_MIN, "-608735522.268"}};
    for (Case const& c : cases) {
        std::string text;
        vyr::ctlrsvc::jdfencoder::formatAsPoints(c.tenths, text);
        EXPECT_EQ(text, c.points);
    }

    Encoded e = encodeJson(R"({"misc": {"documentWidth": 2147483647, "documentHeight": 2147483647},
        "finishing": {"trimming": "TrimWidthHeight", "trimWidth": -2147483648, "trimHeight": 2147483647}})");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(commentText(e.xml, "vyr:DocumentDimension"), "608735521.984 608735521.984");
    EXPECT_EQ(attribute(e.xml, "ResourcePool/TrimmingParams", "Width"), "-608735522.268");
    EXPECT_EQ(attribute(e.xml, "ResourcePool/TrimmingParams", "Height"), "608735521.984");
    // A width of INT_MIN is not positive: the document dimension falls back to A4.
    Encoded negative = encodeJson(R"({"misc": {"documentWidth": -2147483648, "documentHeight": 10}})");
    ASSERT_TRUE(negative.ok);
    EXPECT_EQ(commentText(negative.xml, "vyr:DocumentDimension"), "595.276 841.890");
}

// A page program of 100 000 ranges with a printed front cover and an inserted back cover.
TEST(HostileTickets, PageProgramOfOneHundredThousandRanges)
{
    constexpr int kRanges = 100000;
    TicketSettings ticket = fullTicket();
    std::vector<ts::PageRangeSettings> program;
    program.reserve(kRanges);
    for (int i = 0; i < kRanges; ++i) {
        ts::PageRangeSettings range;
        range.setPageRangeStart(i);
        range.setPageRangeEnd(i);
        range.setPageCount(1);
        range.setPageRangeType(ts::SubsetFlag::Printed);
        ts::UncategorizedSettings misc;
        misc.setPlexity(ts::Plexity::Duplex);
        // The names alternate, so no two neighbouring ranges have the same print mode.
        misc.setMediaPrintModeName(i % 2 == 0 ? "Silk" : "Gloss");
        // Only the first and the last range are covers with media of their own; all the others are
        // body pages.
        if (i == 0 || i == kRanges - 1) {
            misc.setCoverSubset(i == 0 ? ts::Cover::Front : ts::Cover::Back);
            ts::MediaSettings media;
            media.setMediaName(i == 0 ? "Front board" : "Back board");
            range.setMedia(media);
        }
        if (i == kRanges - 1) {
            // Overrides the Printed type set for every range above, so it has to come after that
            // call.
            range.setPageRangeType(ts::SubsetFlag::Inserted);
            misc.setInsertType(ts::InsertType::Trailer);
        }
        // Stored after the branches, because the cover and insert settings are made on the local
        // copy.
        range.setMisc(misc);
        program.push_back(range);
    }
    ticket.setPageProgram(program);

    auto const start = std::chrono::steady_clock::now();
    Encoded e = encodeTicket(ticket);
    // The time is printed and not tested, so a slow machine does not fail the test. It is taken
    // before the checks below and covers encodeTicket alone.
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(ticketchecks::documentProblems(e.xml, ticket).empty());
    EXPECT_EQ(count(e.xml, "ResourcePool/Media"), 3u);
    // The printed front cover has its partition; the inserted back cover its insert sheet.
    EXPECT_EQ(attribute(e.xml, "ResourcePool/LayoutPreparationParams/LayoutPreparationParams",
                        "RunIndex"),
              "0 ~ 0");
    EXPECT_EQ(count(e.xml, "ResourcePool/LayoutPreparationParams/LayoutPreparationParams/InsertSheet"), 1u);
    std::printf("[ robust   ] %d page program ranges encoded and checked in %.1f s (%zu bytes)\n",
                kRanges, seconds, e.xml.size());
}

// Ranges whose start lies after their end are written as they are given; a body run whose
// end lies beyond int is held at the end of int.
TEST(HostileTickets, PageRangesBackwardsAndAtTheEndsOfInt)
{
    // The page counts are left inconsistent with the ranges, one of them even negative, and the
    // expected RunIndex values show that start and end are neither swapped nor corrected.
    Encoded e = encodeJson(R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
        {"pageRangeStart": 9, "pageRangeEnd": 2, "pageCount": 1, "pageRangeType": "Printed",
         "misc": {"coverSubset": "Front", "plexity": "Simplex"}, "media": {"mediaName": "F"}},
        {"pageRangeStart": 5, "pageRangeEnd": -3, "pageCount": -2, "pageRangeType": "Printed",
         "misc": {"coverSubset": "Back", "plexity": "Duplex"}, "media": {"mediaName": "B"}}]})");
    ASSERT_TRUE(e.ok);
    // The comparison includes the rRef values, so a change in the way ids are handed out shows
    // here too.
    EXPECT_OUTLINE("DigitalPrintingParams RunIndex=\"9 ~ 2\"\n"
                   "  MediaRef rRef=\"#6\"\n"
                   "DigitalPrintingParams RunIndex=\"5 ~ -3\"\n"
                   "  MediaRef rRef=\"#7\"\n",
                   outline(e.xml, "ResourcePool/DigitalPrintingParams/DigitalPrintingParams"));
    // Simplex is written as OneSidedFront and Duplex as TwoSidedFlipY, each on the partition of
    // its own cover.
    EXPECT_OUTLINE("LayoutPreparationParams RunIndex=\"9 ~ 2\" Sides=\"OneSidedFront\"\n"
                   "LayoutPreparationParams RunIndex=\"5 ~ -3\" Sides=\"TwoSidedFlipY\"\n",
                   outline(e.xml, "ResourcePool/LayoutPreparationParams/LayoutPreparationParams"));

    // A printed front cover from INT_MAX with INT_MAX pages: the body after it starts at
    // INT_MAX (the back cover's call sets the shared insert partition last).
    Encoded ends = encodeJson(readFile(fs::path(SOURCE_DIR) / "fuzz" / "regressions" / "fuzz_ticketjson" /
                                       "body-run-overflow.json"));
    ASSERT_TRUE(ends.ok);
    EXPECT_EQ(count(ends.xml, "ResourcePool/LayoutPreparationParams/LayoutPreparationParams/InsertSheet"), 2u);
    // Start plus page count would be INT_MAX + INT_MAX, which int cannot hold, so the start stays
    // at 2147483647. The line end in the searched text also demands that this partition has no
    // attribute after RunIndex.
    EXPECT_NE(outline(ends.xml, "ResourcePool/LayoutPreparationParams/LayoutPreparationParams")
                  .find("LayoutPreparationParams RunIndex=\"2147483647 ~ -1\"\n"),
              std::string::npos);
}

// ---- the command-line tool on hostile files ----

TEST_F(HostileFiles, EveryFileGivesAnExitStatusAndAMessageNeverACrash)
{
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    std::string const deepArrays = std::string(1000000, '[') + std::string(1000000, ']');
    std::string deepObjects;
    for (int i = 0; i < 200000; ++i) deepObjects += "{\"misc\":";
    deepObjects += "{}" + std::string(200000, '}');
    std::string hugeGarbage(20 * 1024 * 1024, ' ');
    hugeGarbage += "{\"jobName\": \"unterminated";
    std::string hugeTicket = "{\"jobName\": \"" + std::string(20 * 1024 * 1024, 'a') + "\"}";
    struct Case {
        char const* what;
        std::string content;
        int status;
        char const* message;  // what follows "jdfencode: FILE: invalid ticket: " on standard error
    };
    Case const cases[] = {
        {"empty", "", 2, "the ticket is empty"},
        {"binary", binary, 2, "malformed JSON: "},
        {"zero bytes", std::string(100, '\0'), 2, "malformed JSON: "},
        {"invalid UTF-8 in a string", "{\"jobName\": \"\xC0\xAF\"}", 2,
         "malformed JSON: "},
        {"number beyond a double", R"({"misc": {"zoom": 1e400}})", 2,
         "malformed JSON: number overflow"},
        {"deeply nested arrays", deepArrays, 2,
         "expected an object, got an array"},
        {"deeply nested objects", deepObjects, 2, "misc.misc: unknown key"},
        {"unbalanced nesting", std::string(100000, '['), 2,
         "malformed JSON: "},
        {"control characters in a key", "{\"\\u001b[2J\\n\": 1}", 2,
         "\"\\u001b[2J\\n\": unknown key"},
        {"huge and malformed", hugeGarbage, 2, "malformed JSON: "},
        {"huge and valid", hugeTicket, 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const file = write("ticket", c.content).string();
        ToolOutcome outcome = run(file);
        ASSERT_TRUE(outcome.exited) << "ended by a signal";
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        std::string const start =
            c.status == 0 ? "" : "jdfencode: " + file + ": invalid ticket: " + c.message;
        EXPECT_EQ(outcome.err.rfind(start, 0), 0u) << outcome.err;
        // One line of message at most; nothing on standard output when it fails.
        EXPECT_LE(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        if (c.status != 0) {
            EXPECT_EQ(outcome.out, "");
        }
    }

    for (fs::path const& path : {dir_, dir_ / "missing.json"}) {
        SCOPED_TRACE(path.string());
        ToolOutcome outcome = run(path.string());
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 2);
        // The path and the system's reason, on one line.
        EXPECT_EQ(outcome.err.rfind("jdfencode: cannot read " + path.string() + ": ", 0), 0u) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

// ---- fuzz regressions ----

// Inputs that the fuzzers once found a problem with, replayed through the fuzzers' checks (the
// preview's painted as well).
TEST(FuzzRegressions, EveryInputPassesTheChecks)
{
    using Checks = std::vector<std::string> (*)(std::string const&);
    struct Target {
        char const* name;
        Checks problems;
    };
    static Target const targets[] = {
        {"fuzz_ticketjson",
         [](std::string const& input) {
             return ticketchecks::readAndEncodeChecked(input).problems;
         }},
        {"fuzz_ticket",
         [](std::string const& input) {
             auto const* bytes = reinterpret_cast<std::uint8_t const*>(input.data());
             return ticketchecks::encodeChecked(ticketchecks::ticketFromBytes(bytes, input.size()))
                 .problems;
         }},
        {"fuzz_check",
         [](std::string const& input) {
             static readerchecks::check::Checker const checker(
                 readerchecks::check::defaultSchemaDirectory());
             return readerchecks::checkerProblems(checker, input);
         }},
        {"fuzz_preview",
         [](std::string const& input) { return readerchecks::previewProblems(input, true); }},
        {"fuzz_answer",
         [](std::string const& input) { return readerchecks::answerProblems(input); }},
        {"fuzz_package",
         [](std::string const& input) {
             auto const* bytes = reinterpret_cast<std::uint8_t const*>(input.data());
             return readerchecks::packageProblems(
                 readerchecks::packageInputFromBytes(bytes, input.size()));
         }},
        {"fuzz_jdfin",
         [](std::string const& input) { return jdfinchecks::readBackProblems(input); }},
    };
    fs::path const root = fs::path(SOURCE_DIR) / "fuzz" / "regressions";
    std::size_t replayed = 0;
    for (Target const& target : targets) {
        if (!fs::is_directory(root / target.name)) continue;
        for (auto const& entry : fs::directory_iterator(root / target.name)) {
            SCOPED_TRACE(entry.path().string());
            std::string problems;
            for (std::string const& p : target.problems(readFile(entry.path()))) {
                problems += "  " + p + "\n";
            }
            EXPECT_TRUE(problems.empty()) << problems;
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}
