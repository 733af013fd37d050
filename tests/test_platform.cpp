// The platform layers: the JDF document layer (texts, numbers, IDs and links, namespaces, empty
// nodes), the trace facility and the persistence client.
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/TransService.hpp>

#include "EncoderTestSupport.h"
#include "dustrace/trace.h"
#include "jdf/JDF.h"
#include "jdf/Read.h"
#include "jdf/Testing.h"
#include "jdfencoder/IJDFEncoder.h"
#include "persistlib/Resource.h"

namespace xml = XERCES_CPP_NAMESPACE;
using namespace JDF;

namespace {

// This URI is written again as a UTF-16 literal in ValidUtf8TextsComeBackUnchanged, where the
// read-back looks attributes up by namespace. The two texts must change together, or that lookup
// finds nothing.
constexpr char kExtensionUri[] = "http://example.invalid/JDF_Extension/1_00";

struct Document {
    JDFDoc doc;
    JDFNode root;
    // Without a Created audit, documents built alike are the same to the byte (no time stamp).
    explicit Document(bool withCreatedAudit = true) : doc(0), root(doc.GetRoot())
    {
        root.init(withCreatedAudit, JDFNode::DefJDFNode);
        root.AddNameSpace("vyr", kExtensionUri);
    }
};

std::string utf8(XMLCh const* text)
{
    // The transcoder owns the bytes and frees them when it goes out of scope, so they are copied
    // out here. Passing the length keeps the copy independent of a terminating zero.
    xml::TranscodeToStr bytes(text, "UTF-8");
    return std::string(reinterpret_cast<char const*>(bytes.str()), bytes.length());
}

// Reads a written document back through the layer's read side (which throws, failing the
// test, when it is not well-formed).
struct ReadBack {
    // Must be declared before root, because root is read from it in the initialiser list.
    JDF::ParsedDocument parsed;
    xml::DOMElement const* root;
    explicit ReadBack(std::string const& text) : parsed(JDF::parseDom(text)), root(parsed.root()) {}
    // Matches the qualified name as written, prefix included, among the descendants of the root,
    // and takes the first in document order. It gives null when there is none, so callers that go
    // on to use the element check it first.
    xml::DOMElement const* first(char16_t const* name) const
    {
        xml::DOMNodeList* list = root->getElementsByTagName(name);
        return list->getLength() ? static_cast<xml::DOMElement const*>(list->item(0)) : nullptr;
    }
};

}  // namespace

class DocumentLayer : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so that the tests can build documents without
    // initialising the platform themselves.
    static void SetUpTestSuite() { PlatformUtils::Initialize(); }
};

// Sends each text through an attribute, an element's content and a prefixed attribute, then
// through writing and parsing, so the escaping rules of all three places are covered.
TEST_F(DocumentLayer, ValidUtf8TextsComeBackUnchanged)
{
    // An XML parser turns a literal carriage return and line feed into one line feed, and literal
    // tabs and line ends in attributes into blanks. The third text therefore survives only if the
    // writer emits them as character references. The long text puts a three-byte character behind
    // 200 000 single-byte ones, where a conversion that works in blocks would meet it late.
    std::string const texts[] = {
        "plain",
        "quotes \" ' ampersand & angles < > ]]>",
        "tab\tline\nfeed\r\ncarriage",
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8 \xE4\xB8\xAD",  // é € printer emoji, CJK
        "  leading and trailing blanks  ",
        "%s %n %x",
        std::string(200000, 'x') + "\xE2\x82\xAC",
        "",
    };
    for (std::string const& text : texts) {
        // The label is cut to 40 bytes because one of the texts is 200 003 bytes long.
        SCOPED_TRACE(text.substr(0, 40));
        Document d;
        KElement e = d.root.AppendElement("Comment");
        e.SetAttribute("Name", WString(text));
        e.SetText(WString(text));
        KElement ext = d.root.AppendElement("vyr:Note");
        ext.SetAttribute("vyr:Text", WString(text));
        ReadBack back(d.doc.ToString().getBytes());
        ASSERT_NE(back.root, nullptr);
        xml::DOMElement const* comment = back.first(u"Comment");
        ASSERT_NE(comment, nullptr);
        EXPECT_EQ(utf8(comment->getAttribute(u"Name")), text);
        EXPECT_EQ(utf8(comment->getTextContent()), text);
        xml::DOMElement const* note = back.first(u"vyr:Note");
        ASSERT_NE(note, nullptr);
        std::u16string const ns = u"http://example.invalid/JDF_Extension/1_00";
        // Looking up by URI and local name shows that the prefix is really bound to the namespace,
        // which a comparison of the literal name vyr:Text would not.
        EXPECT_EQ(utf8(note->getAttributeNS(ns.c_str(), u"Text")), text);
    }
}

TEST_F(DocumentLayer, InvalidBytesBecomeReplacementCharacters)
{
    std::string const r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in;
        std::string out;
    };
    // The number of replacements follows how far a sequence is still a valid beginning. E2 82
    // could start a three-byte character, so the two bytes give one replacement. C0 can start
    // nothing, and A0 may not follow ED, so there each byte gives its own: two for C0 80, three
    // for ED A0 80. The first literal is split because a hex escape would otherwise take the
    // letter b as another digit.
    Case const cases[] = {
        {"a\xFF" "b", "a" + r + "b"},                    // not a UTF-8 byte
        {"a\xC3", "a" + r},                              // truncated at the end
        {"\xE2\x82" "x", r + "x"},                       // truncated in the middle: one replacement
        {"\xC0\x80", r + r},                             // overlong form
        {"\xED\xA0\x80", r + r + r},                     // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},             // above U+10FFFF
        {"bell\x07 nul", "bell" + r + " nul"},           // control characters XML cannot carry
        {"\xEF\xBF\xBE", r},                             // U+FFFE
        {"\x80\x80", r + r},                             // stray continuation bytes
    };
    for (Case const& c : cases) {
        // The expected text serves as the label, since the input may hold bytes that do not print.
        SCOPED_TRACE(c.out);
        Document d;
        KElement e = d.root.AppendElement("Comment");
        e.SetAttribute("Name", WString(c.in));
        e.SetText(WString(c.in));
        ReadBack back(d.doc.ToString().getBytes());
        ASSERT_NE(back.root, nullptr);
        xml::DOMElement const* comment = back.first(u"Comment");
        EXPECT_EQ(utf8(comment->getAttribute(u"Name")), c.out);
        EXPECT_EQ(utf8(comment->getTextContent()), c.out);
    }
    // A text with a zero byte inside keeps what follows it.
    Document d;
    // The length 3 is needed: building the string from the bare literal would stop at the zero
    // byte and lose the b.
    d.root.SetAttribute("DescriptiveName", WString(std::string("a\0b", 3)));
    ReadBack back(d.doc.ToString().getBytes());
    EXPECT_EQ(utf8(back.root->getAttribute(u"DescriptiveName")), "a" + r + "b");
}

TEST_F(DocumentLayer, NumbersAreShortestRoundTripTextsWhateverTheLocale)
{
    struct Case {
        double value;
        char const* text;
    };
    // The texts use the fewest digits that read back to the same double, so 1.0 has no decimal
    // point and 1e21 turns to exponent form. Negative zero loses its sign. The last value is a
    // product, to show that a computed number is not padded with noise digits.
    Case const cases[] = {{1, "1"},         {1.5, "1.5"},       {0.25, "0.25"}, {600, "600"},
                          {-2.835, "-2.835"}, {-0.0, "0"},       {1e21, "1e+21"},
                          {100 * 0.28346456692913385, "28.346456692913385"}};
    // The empty name takes the locale from the environment. If that one has a decimal comma, a
    // conversion that followed the global locale would write 1,5 here.
    std::locale const previous = std::locale::global(std::locale(""));
    for (Case const& c : cases) EXPECT_EQ(FormatNumber(c.value).getBytes(), c.text) << c.value;
    // The locale belongs to the whole process, so it is put back before the other checks. The loop
    // above uses EXPECT, which does not leave the test early and skip this line.
    std::locale::global(previous);
    EXPECT_EQ(JDFXYPair(1.5, 1.5).GetString().getBytes(), "1.5 1.5");
    JDFXYPair shift(100, 0);
    // 100 × 72 / 254 gives 28.346456692913385, and the zero stays a plain 0.
    shift.Scale(72.0 / 254.0);
    EXPECT_EQ(shift.GetString().getBytes(), "28.346456692913385 0");
    EXPECT_FALSE(JDFXYPair().IsValid());
    EXPECT_EQ((JDFIntegerList{2, 3, 1}).GetString().getBytes(), "2 3 1");
    vWString runIndex{WString(0), WString(L"~"), WString(-1)};
    EXPECT_EQ(WString(runIndex, WString::blank).getBytes(), "0 ~ -1");
    EXPECT_EQ(WString(L"caf\u00e9").getBytes(), "caf\xC3\xA9");
}

TEST_F(DocumentLayer, ResourcesGetUniqueIdsAndLinksThatFollowRenaming)
{
    Document d;
    // Folding stands at index 1 of this list, counted from 0. That is the CombinedProcessIndex
    // expected on the FoldingParams link below, while the Component link is expected to have none.
    d.root.SetTypes(vWString{WString("Interpreting"), WString("Folding"), WString("DigitalPrinting")});
    JDFResource folding = d.root.addResource("FoldingParams", JDFResource::Class_Parameter,
                                             JDFResourceLink::Usage_Input);
    JDFResource media = d.root.addResource("Media", JDFResource::Class_Consumable,
                                           JDFResourceLink::Usage_Input);
    JDFResource product = d.root.addResource("Component", JDFResource::Class_Quantity,
                                             JDFResourceLink::Usage_Output);
    EXPECT_NE(folding.GetID(), media.GetID());
    EXPECT_NE(media.GetID(), product.GetID());
    EXPECT_EQ(folding.GetAttribute("Class"), WString("Parameter"));
    EXPECT_EQ(media.GetAttribute("Class"), WString("Consumable"));
    EXPECT_EQ(product.GetAttribute("Status"), WString("Available"));

    vElement foldingLinks = folding.GetLinks(folding.GetLinkString());
    ASSERT_EQ(foldingLinks.size(), 1u);
    EXPECT_EQ(foldingLinks[0].GetNodeName(), WString("FoldingParamsLink"));
    EXPECT_EQ(foldingLinks[0].GetAttribute("Usage"), WString("Input"));
    // A <Process>Params resource serves its process when the Types hold it.
    EXPECT_EQ(foldingLinks[0].GetAttribute("CombinedProcessIndex"), WString("1"));
    vElement productLinks = product.GetLinks(product.GetLinkString());
    ASSERT_EQ(productLinks.size(), 1u);
    EXPECT_EQ(productLinks[0].GetAttribute("Usage"), WString("Output"));
    EXPECT_FALSE(productLinks[0].HasAttribute("CombinedProcessIndex"));

    // Renaming a resource moves its link and every reference to it.
    KElement ref = d.root.GetElement("ResourcePool").AppendElement("Layout").AppendElement("MediaRef");
    // This reference is a bare attribute set by hand, and ref2 is made by RefElement. Renaming has
    // to reach both kinds.
    ref.SetAttribute("rRef", media.GetID());
    KElement ref2 = JDFResource(product).RefElement(media);
    media.SetID("media_1");
    vElement mediaLinks = media.GetLinks(media.GetLinkString());
    // By now the link, ref and ref2 all carry media_1, yet one element comes back: a search with
    // the link string leaves the MediaRef elements out.
    ASSERT_EQ(mediaLinks.size(), 1u);
    EXPECT_EQ(mediaLinks[0].GetAttribute("rRef"), WString("media_1"));
    EXPECT_EQ(ref.GetAttribute("rRef"), WString("media_1"));
    EXPECT_EQ(ref2.GetNodeName(), WString("MediaRef"));
    EXPECT_EQ(ref2.GetAttribute("rRef"), WString("media_1"));

    // A reference made before the resource that it names exists follows its renaming too.
    KElement early = d.root.GetElement("ResourcePool").AppendElement("Layout").AppendElement("MediaRef");
    // No resource has this ID yet, so the layer cannot tie the reference to its target at the time
    // it is set.
    early.SetAttribute("rRef", "r12");
    JDFResource named = d.root.addResource("Media", JDFResource::Class_Consumable, JDFResourceLink::Usage_Input);
    // Adds media until the generated IDs arrive at r12. The bound of 20 turns a change in how IDs
    // are generated into a failed assertion below instead of an endless loop.
    for (int i = 0; i < 20 && named.GetID() != WString("r12"); ++i) {
        named = d.root.addResource("Media", JDFResource::Class_Consumable, JDFResourceLink::Usage_Input);
    }
    ASSERT_EQ(named.GetID(), WString("r12"));
    named.SetID("media_2");
    EXPECT_EQ(early.GetAttribute("rRef"), WString("media_2"));
    ASSERT_EQ(named.GetLinks(named.GetLinkString()).size(), 1u);
    EXPECT_EQ(named.GetLinks(named.GetLinkString())[0].GetAttribute("rRef"), WString("media_2"));
}

TEST_F(DocumentLayer, NamespaceArgumentsSelectAndUnsupportedArgumentsFail)
{
    Document d;
    KElement pool = d.root.GetElement("ResourcePool");
    JDFResource media = d.root.addResource("Media", JDFResource::Class_Consumable, JDFResourceLink::Usage_Input);
    KElement own = d.root.AppendElement("vyr:Extra");
    // A namespace URI narrows the search to elements of that namespace; empty takes any.
    EXPECT_EQ(d.root.GetElement("vyr:Extra", kExtensionUri), own);
    EXPECT_TRUE(d.root.GetElement("vyr:Extra", "urn:x-other").isNull());
    EXPECT_EQ(media.GetLinks(media.GetLinkString(), "http://www.CIP4.org/JDFSchema_1_1").size(), 1u);
    EXPECT_TRUE(media.GetLinks(media.GetLinkString(), kExtensionUri).empty());

    // Arguments that this layer cannot carry out fail rather than being ignored.
    MapWString partition;
    partition[WString("SheetName")] = WString("S1");
    // This call passes a node in the place where the next one passes DefJDFNode, and the next one
    // adds a resource as its last argument. Each call thus fails on one argument alone.
    EXPECT_THROW(d.root.addResource("Media", JDFResource::Class_Consumable, JDFResourceLink::Usage_Input,
                                    WString::emptyStr, d.root),
                 JDF::Exception);
    EXPECT_THROW(d.root.addResource("Media", JDFResource::Class_Consumable, JDFResourceLink::Usage_Input,
                                    WString::emptyStr, JDFNode::DefJDFNode, WString::emptyStr, media),
                 JDF::Exception);
    EXPECT_THROW(d.root.GetAuditPool().GetAudit(0, JDFAudit::AuditType_Created, partition), JDF::Exception);
    EXPECT_THROW(JDFResourceLink(media.GetLinks()[0]).SetAmount(1, partition), JDF::Exception);
    // A JDF element is appended only to have something to initialise. The same init call with
    // DefJDFNode succeeds in Document, so it is the node given as second argument that is refused.
    EXPECT_THROW(JDFNode(pool.AppendElement("JDF")).init(true, d.root), JDF::Exception);
}

TEST_F(DocumentLayer, EnumeratedNamesReadBackAsTheEnumeratorsThatWriteThem)
{
    // Each enumerated setter with its reading direction and its last enumerator; every
    // enumerator written reads back as itself, any other text as 0.
    Document d;
    JDFMedia media(d.root.AppendElement("Media"));
    JDFLayoutPreparationParams params(d.root.AppendElement("LayoutPreparationParams"));
    JDFFitPolicy fit = params.AppendFitPolicy();
    JDFImageShift shift = params.AppendPageCell().AppendImageShift();
    JDFResourceLink link(d.root.AppendElement("ComponentLink"));
    struct Case {
        char const* attribute;
        KElement element;
        std::function<void(int)> set;
        int (*of)(std::string_view);
        int last;
    };
    std::vector<Case> const cases = {
        {"MediaType", media, [&](int v) { media.SetMediaType(v); }, JDFMedia::MediaTypeOf,
         JDFMedia::MediaType_Vinyl},
        {"FrontCoatings", media, [&](int v) { media.SetFrontCoatings(v); }, JDFMedia::CoatingsOf,
         JDFMedia::Coatings_Semigloss},
        {"HoleType", media, [&](int v) { media.SetHoleType(v); }, JDFMedia::HoleTypeOf,
         JDFMedia::HoleType_Explicit},
        {"BindingEdge", params, [&](int v) { params.SetBindingEdge(v); },
         JDFLayoutPreparationParams::BindingEdgeOf, JDFLayoutPreparationParams::BindingEdge_None},
        {"SizePolicy", fit, [&](int v) { fit.SetSizePolicy(v); }, JDFFitPolicy::SizePolicyOf,
         JDFFitPolicy::SizePolicy_Tile},
        {"PositionX", shift, [&](int v) { shift.SetPositionX(v); }, JDFImageShift::PositionXOf,
         JDFImageShift::PositionX_None},
        {"PositionY", shift, [&](int v) { shift.SetPositionY(v); }, JDFImageShift::PositionYOf,
         JDFImageShift::PositionY_None},
        {"Orientation", link, [&](int v) { link.SetOrientation(v); }, JDFResourceLink::OrientationOf,
         JDFElement::Orientation_Flip270},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attribute);
        for (int value = 1; value <= c.last; ++value) {
            c.set(value);
            EXPECT_EQ(c.of(c.element.GetAttribute(c.attribute).getBytes()), value);
        }
        EXPECT_EQ(c.of(""), 0);
        EXPECT_EQ(c.of("NoSuchValue"), 0);
        EXPECT_EQ(c.of(std::string(c.element.GetAttribute(c.attribute).getBytes()) + " "), 0);
    }
}

TEST_F(DocumentLayer, EraseEmptyNodesRemovesEmptyElementsRecursively)
{
    Document d;
    KElement outer = d.root.AppendElement("ResourcePool");
    outer.AppendElement("Media").AppendElement("GeneralID");  // empty chain: all removed
    KElement kept = outer.AppendElement("Layout");
    kept.AppendElement("MarkObject").SetAttribute("Ord", 1);
    // Has an empty text but a Name attribute, and is expected to stay: an attribute is enough to
    // make an element count as not empty, as with MarkObject above.
    JDFComment empty = d.root.AppendComment();
    empty.SetName("Instruction");
    empty.SetText(WString::emptyStr);
    KElement text = d.root.AppendElement("Comment");
    text.SetText("words");
    // The two are GeneralID and then Media, which becomes empty once its child is gone. The outer
    // pool stays because Layout still holds MarkObject.
    EXPECT_EQ(d.root.EraseEmptyNodes(true), 2);
    std::string written = d.doc.ToString().getBytes();
    EXPECT_EQ(written.find("<Media"), std::string::npos);
    EXPECT_NE(written.find("<MarkObject Ord=\"1\"/>"), std::string::npos);
    EXPECT_NE(written.find("<Comment Name=\"Instruction\""), std::string::npos);
    EXPECT_NE(written.find("<Comment>words</Comment>"), std::string::npos);
}

TEST_F(DocumentLayer, FailuresAreJdfExceptions)
{
    Document d;
    // A default-constructed element refers to nothing. It equals one made from a null pointer, and
    // writing to it throws instead of dereferencing null.
    KElement none;
    EXPECT_THROW(none.SetAttribute("A", "b"), JDF::Exception);
    EXPECT_TRUE(KElement(static_cast<xml::DOMElement*>(nullptr)) == none);
    EXPECT_THROW(d.root.SetAttribute("undeclared:Name", "x"), JDF::Exception);
    EXPECT_THROW(d.root.AppendElement("bad name"), JDF::Exception);
    KElement contact = d.root.AppendElement("Contact");
    // The number is the most elements of that name that the parent may hold, so the same call
    // succeeds once and then throws.
    contact.AppendElementN("vyr:ComChannel", 1);
    EXPECT_THROW(contact.AppendElementN("vyr:ComChannel", 1), JDF::Exception);
    JDFResourceLink link(d.root.AppendElement("MediaLink"));
    EXPECT_THROW(link.SetOrientation(9), JDF::Exception);
    link.SetOrientation(JDFElement::Orientation_Flip180);
    EXPECT_EQ(link.GetAttribute("Orientation"), WString("Flip180"));
    // The map is empty here, so the failure comes from asking for index 1, not from a partition as
    // in the test above.
    EXPECT_THROW(d.root.GetAuditPool().GetAudit(1, JDFAudit::AuditType_Created, MapWString::emptyMap),
                 JDF::Exception);
}

TEST_F(DocumentLayer, PlatformAndAgentNameAreSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The threads compare nothing. A data race would show as a crash or in a run under a
        // thread sanitizer, and an exception that left this function would end the program through
        // std::terminate.
        threads.emplace_back([i] {
            for (int n = 0; n < 200; ++n) {
                PlatformUtils::Initialize();
                JDFAudit::setStaticAgentName(WString("agent " + std::to_string(i)));
                JDFAudit::setStaticAgentVersion(WString::emptyStr);
                Document d;
                d.root.SetAttribute("N", n);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(PlatformUtils::IsInitialized());
    // The agent name is shared by the whole process, so it is reset for the tests that follow.
    JDFAudit::setStaticAgentName(WString::emptyStr);
}

namespace {

// A large document: about 40 MB of DOM, past the part of its memory from the heap and over
// several regions of its own.
constexpr int kLargeParts = 40000;

std::string largePartValue(int document, int part)
{
    return std::to_string(document) + "-" + std::to_string(part) + std::string(64, 'v');
}

void fillLarge(Document& d, int document)
{
    for (int i = 0; i < kLargeParts; ++i) {
        KElement e = d.root.AppendElement("Comment");
        e.SetAttribute("Name", WString(largePartValue(document, i)));
        e.SetAttribute("ID", i);
    }
}

// The threads of this process.
int threadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

}  // namespace

// A large document takes its memory from regions of its own, which threads beside the building
// one fault in ahead; documents built at once on several threads must each come out whole.
TEST_F(DocumentLayer, LargeDocumentsBuiltAtOnceComeOutWhole)
{
    constexpr int kParts = kLargeParts;
    auto valueOf = largePartValue;
    auto build = [&](int document) {
        Document d;
        fillLarge(d, document);
        return d.doc.ToString().getBytes();
    };
    std::vector<std::string> texts(3);
    std::vector<std::thread> threads;
    for (int document = 0; document < 3; ++document) {
        threads.emplace_back([&, document] { texts[document] = build(document); });
    }
    for (std::thread& t : threads) t.join();

    for (int document = 0; document < 3; ++document) {
        ReadBack back(texts[document]);
        xml::DOMNodeList* parts = back.root->getElementsByTagName(u"Comment");
        ASSERT_EQ(parts->getLength(), XMLSize_t{kParts}) << "document " << document;
        for (int i = 0; i < kParts; ++i) {
            auto const* e = static_cast<xml::DOMElement const*>(parts->item(i));
            if (utf8(e->getAttribute(u"Name")) != valueOf(document, i) ||
                utf8(e->getAttribute(u"ID")) != std::to_string(i)) {
                FAIL() << "document " << document << ", part " << i << ": Name \""
                       << utf8(e->getAttribute(u"Name")) << "\", ID \""
                       << utf8(e->getAttribute(u"ID")) << "\"";
            }
        }
    }
}

// With the faulting threads switched off (JDFENC_PREFAULT=0, here the test switch), a large
// document runs no thread of its own and comes out the same as with them.
TEST_F(DocumentLayer, LargeDocumentsWithoutFaultingThreadsComeOutTheSame)
{
    struct Built {
        std::string text;
        int addedThreads;
    };
    auto build = [](bool faultingThreads) {
        JDF::testing::SetFaultingThreads(faultingThreads);
        int const before = threadCount();
        Document d(false);
        fillLarge(d, 0);
        std::string text = d.doc.ToString().getBytes();
        return Built{std::move(text), threadCount() - before};  // while the document lives
    };
    Built const without = build(false);
    Built const with = build(true);
    JDF::testing::SetFaultingThreads(true);
    EXPECT_EQ(without.addedThreads, 0);
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GT(with.addedThreads, 0);
    }
    EXPECT_TRUE(without.text == with.text) << "the documents differ";
    ReadBack back(without.text);
    EXPECT_EQ(back.root->getElementsByTagName(u"Comment")->getLength(), XMLSize_t{kLargeParts});
}

namespace {

// The two lists grow together, so the same index belongs to the same record.
struct Collected {
    std::vector<std::string> messages;
    std::vector<std::string> functions;
};

// The sink callback. userData must be the Collected that was given to trace_set_sink. The strings
// are stored as copies, so they can be examined after tracing has ended.
void collect(dus::TraceRecord const& record, void* userData)
{
    auto* c = static_cast<Collected*>(userData);
    c->messages.push_back(record.message);
    c->functions.push_back(record.function);
}

}  // namespace

TEST(Trace, OffByDefaultAndFormatsOnlyItsOwnFormat)
{
    EXPECT_EQ(trace_enabled(2), 0);
    Collected collected;
    // The sink is set before the level is raised, and the level is lowered before the sink is
    // removed. The sink points to a local variable, so it must be gone before the test returns,
    // which is why no ASSERT stands in between.
    trace_set_sink(collect, &collected);
    trace_set_level(2);
    EXPECT_NE(trace_enabled(2), 0);
    EXPECT_EQ(trace_enabled(3), 0);
    // The conversion characters are in the argument, not in the format, and must come out as plain
    // text. If the result were formatted a second time, %n and %s would read arguments that do not
    // exist.
    dus_trc_log("file.cpp", 7, "f", "COMP", dus_trc_msg("Failed with %s", "%n%s%x"));
    dus_trc_log("file.cpp", 8, "g", "COMP", dus_trc_msg("%d items", 3));
    trace_set_level(0);
    trace_set_sink(nullptr, nullptr);
    dus_trc_log("file.cpp", 9, "h", "COMP", dus_trc_msg("after"));  // no sink: goes nowhere
    ASSERT_EQ(collected.messages.size(), 2u);
    EXPECT_EQ(collected.messages[0], "Failed with %n%s%x");
    EXPECT_EQ(collected.messages[1], "3 items");
    EXPECT_EQ(collected.functions[1], "g");
}

TEST(PersistenceClient, AnswersFromTheSeededStore)
{
    using namespace vyr::ctlrsvc::persistlib;
    // The store is shared by the whole process, so it is emptied here and again at the end.
    PersistStore::clear();
    using vyr::ctlrsvc::jdfencoder::kZFoldLimitAttribute;
    using vyr::ctlrsvc::jdfencoder::kZFoldLimitResource;
    auto const attr = static_cast<RemAttributeIDEnum>(kZFoldLimitAttribute);
    Resource::RegisterPersistClient("tester");
    EXPECT_EQ(PersistStore::activeRegistrations(), 1);
    Resource root = Resource::getRoot();
    // This handle is taken before the attribute is set and still sees it afterwards, so a lookup
    // goes to the store at the time of the call.
    Resource sub = root.getResource(kZFoldLimitResource, false);
    EXPECT_FALSE(sub.hasAttribute(attr));
    EXPECT_THROW(sub.getAttribute(attr, false), PersistException);
    PersistStore::setInt(kZFoldLimitResource, kZFoldLimitAttribute, 4200);
    EXPECT_TRUE(sub.hasAttribute(attr));
    EXPECT_EQ(sub.getAttribute(attr, false).getInt(), 4200);
    // The next resource number has no such attribute, which shows that values are kept by resource
    // and attribute together.
    EXPECT_FALSE(root.getResource(kZFoldLimitResource + 1, false).hasAttribute(attr));
    PersistStore::failNext("getResource");
    EXPECT_THROW(root.getResource(kZFoldLimitResource, false), PersistException);
    EXPECT_NO_THROW(root.getResource(kZFoldLimitResource, false));  // the switch acts once
    Resource::UnregisterPersistClient();
    EXPECT_EQ(PersistStore::activeRegistrations(), 0);
    PersistStore::clear();
}
