// What the document layer's shortcuts must keep: links found through the rRef index, the
// remembered resource pools, children and attributes linked in without the DOM's checks, the
// registry of documents; the encoder's work growing linearly with the page program; and
// ticket settings records that copy cheaply and still change apart.
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "EncoderTestSupport.h"
#include "jdf/JDF.h"
#include "jdf/Testing.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketsettingsi/TicketSettings.h"

namespace xml = XERCES_CPP_NAMESPACE;
using namespace JDF;
using namespace testsupport;

namespace {

struct Document {
    JDFDoc doc;
    JDFNode root;
    Document() : doc(0), root(doc.GetRoot())
    {
        root.init(true, JDFNode::DefJDFNode);
        root.AddNameSpace("vyr", "http://example.invalid/JDF_Extension/1_00");
    }
    std::string text() const { return doc.ToString().getBytes(); }
};

std::vector<std::string> usages(vElement const& links)
{
    std::vector<std::string> result;
    for (KElement const& link : links) result.push_back(link.GetAttribute("Usage").getBytes());
    return result;
}

class Layer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PlatformUtils::Initialize(); }
};

}  // namespace

// A link counts while it is a child of the node's link pool, has the name asked for and still
// refers to the resource; several links come in document order.
TEST_F(Layer, LinksAreTheCurrentOnesInDocumentOrder)
{
    Document d;
    JDFResource media = d.root.addResource("Media", JDFResource::Class_Consumable,
                                           JDFResourceLink::Usage_Input);
    JDFResource other = d.root.addResource("Media", JDFResource::Class_Consumable,
                                           JDFResourceLink::Usage_Input);
    KElement pool = d.root.GetElement("ResourceLinkPool");
    // A second link to media, placed after the first but given its rRef before the first
    // link's rRef is set again.
    KElement second = pool.AppendElement("MediaLink");
    second.SetAttribute("Usage", "Output");
    second.SetAttribute("rRef", media.GetID());
    vElement links = media.GetLinks(media.GetLinkString());
    EXPECT_EQ(usages(links), (std::vector<std::string>{"Input", "Output"}));
    links[0].SetAttribute("rRef", media.GetID());  // the same again: still one link
    EXPECT_EQ(usages(media.GetLinks(media.GetLinkString())),
              (std::vector<std::string>{"Input", "Output"}));

    // A link that now refers to another resource, and one that was removed, no longer count.
    second.SetAttribute("rRef", other.GetID());
    EXPECT_EQ(usages(media.GetLinks(media.GetLinkString())), (std::vector<std::string>{"Input"}));
    EXPECT_EQ(usages(other.GetLinks(other.GetLinkString())),
              (std::vector<std::string>{"Input", "Output"}));
    second.DeleteNode();
    EXPECT_EQ(other.GetLinks(other.GetLinkString()).size(), 1u);
    // Further links, which the index may hold in another order than the pool.
    KElement early = pool.AppendElement("MediaLink");
    KElement late = pool.AppendElement("MediaLink");
    early.SetAttribute("Usage", "Early");
    late.SetAttribute("Usage", "Late");
    early.SetAttribute("rRef", other.GetID());
    late.SetAttribute("rRef", other.GetID());
    EXPECT_EQ(usages(other.GetLinks(other.GetLinkString())),
              (std::vector<std::string>{"Input", "Early", "Late"}));
    early.DeleteNode();
    late.DeleteNode();
    // A reference outside the link pool, or a link of another name, is not a link of it.
    KElement ref =
        d.root.GetElement("ResourcePool").AppendElement("Layout").AppendElement("MediaRef");
    ref.SetAttribute("rRef", media.GetID());
    KElement wrongName = pool.AppendElement("LayoutLink");
    wrongName.SetAttribute("rRef", media.GetID());
    EXPECT_EQ(media.GetLinks(media.GetLinkString()).size(), 1u);
    EXPECT_EQ(media.GetLinks().size(), 2u);  // no name: every link of the pool that refers to it
    wrongName.RemoveAttribute("rRef");
    EXPECT_EQ(media.GetLinks().size(), 1u);
}

// The pools that addResource remembers are made again once they have left the node.
TEST_F(Layer, RemovedPoolsAreMadeAgain)
{
    Document d;
    d.root.addResource("LayoutPreparationParams", JDFResource::Class_Parameter,
                       JDFResourceLink::Usage_Input);
    d.root.GetElement("ResourceLinkPool").DeleteNode();
    JDFResource media = d.root.addResource("Media", JDFResource::Class_Consumable,
                                           JDFResourceLink::Usage_Input);
    EXPECT_EQ(media.GetLinks(media.GetLinkString()).size(), 1u);
    EXPECT_EQ(count(d.text(), "ResourceLinkPool/MediaLink"), 1u);

    d.root.Flush();  // takes both pools away
    JDFResource again = d.root.addResource("Media", JDFResource::Class_Consumable,
                                           JDFResourceLink::Usage_Input);
    EXPECT_EQ(again.GetLinks(again.GetLinkString()).size(), 1u);
    std::string const text = d.text();
    EXPECT_EQ(count(text, "ResourcePool"), 1u);
    EXPECT_EQ(count(text, "ResourcePool/Media"), 1u);
    EXPECT_EQ(count(text, "ResourceLinkPool/MediaLink"), 1u);
}

// Attributes set for the first time and set again: one attribute each, the last value, written
// in name order, readable through the DOM by name and by namespace.
TEST_F(Layer, AttributesSetAgainKeepOneValue)
{
    Document d;
    KElement e = d.root.AppendElement("Media");
    e.SetAttribute("Weight", 80);
    e.SetAttribute("vyr:CustomMediaType", "Silk");
    e.SetAttribute("Class", "Consumable");
    e.SetAttribute("Weight", 90.5);
    e.SetAttribute("vyr:CustomMediaType", "Gloss");
    e.SetAttribute("DescriptiveName", "");
    e.RemoveAttribute("Class");
    e.SetAttribute("Class", "Parameter");
    EXPECT_OUTLINE("Media Class=\"Parameter\" DescriptiveName=\"\" Weight=\"90.5\" "
                   "vyr:CustomMediaType=\"Gloss\"\n",
                   outline(d.text(), "Media"));
    xml::DOMElement* dom = e.GetDOMElement();
    EXPECT_EQ(dom->getAttributes()->getLength(), 4u);
    EXPECT_EQ(std::u16string(dom->getAttribute(u"Weight")), u"90.5");
    EXPECT_EQ(std::u16string(dom->getAttributeNS(
                  u"http://example.invalid/JDF_Extension/1_00", u"CustomMediaType")),
              u"Gloss");
    EXPECT_EQ(dom->getAttributeNode(u"Class")->getOwnerElement(), dom);
    EXPECT_THROW(e.SetAttribute("bad name", "x"), JDF::Exception);
}

// Children and attribute values that the layer links in itself keep the DOM's structure, read
// in both directions and through the attribute, also after a text child; and the document is
// written whole however its content is mixed (it is measured first with the same writer).
TEST_F(Layer, LinkedChildrenKeepTheDomStructure)
{
    Document d;
    KElement e = d.root.AppendElement("Comment");
    e.SetText("a & b");
    KElement after = e.AppendElement("Part");
    after.SetAttribute("Name", "x\"<y");
    KElement last = e.AppendElement("Part");
    xml::DOMElement* dom = e.GetDOMElement();
    xml::DOMNode* text = dom->getFirstChild();
    ASSERT_EQ(text->getNodeType(), xml::DOMNode::TEXT_NODE);
    EXPECT_EQ(text->getNextSibling(), after.GetDOMElement());
    EXPECT_EQ(after.GetDOMElement()->getNextSibling(), last.GetDOMElement());
    EXPECT_EQ(last.GetDOMElement()->getNextSibling(), nullptr);
    EXPECT_EQ(dom->getLastChild(), last.GetDOMElement());
    EXPECT_EQ(last.GetDOMElement()->getPreviousSibling(), after.GetDOMElement());
    EXPECT_EQ(after.GetDOMElement()->getPreviousSibling(), text);
    EXPECT_EQ(text->getPreviousSibling(), nullptr);
    EXPECT_EQ(after.GetDOMElement()->getParentNode(), dom);
    EXPECT_EQ(dom->getChildNodes()->getLength(), 3u);
    xml::DOMAttr* name = after.GetDOMElement()->getAttributeNode(u"Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->getSpecified());
    EXPECT_EQ(std::u16string(name->getValue()), u"x\"<y");
    EXPECT_EQ(name->getFirstChild()->getParentNode(), name);
    // Removing and appending again goes through the DOM's own paths over the layer's links.
    dom->removeChild(after.GetDOMElement());
    EXPECT_EQ(text->getNextSibling(), last.GetDOMElement());
    KElement again = e.AppendElement("Part");
    EXPECT_EQ(last.GetDOMElement()->getNextSibling(), again.GetDOMElement());
    EXPECT_EQ(dom->getLastChild(), again.GetDOMElement());

    std::string const written = d.text();
    EXPECT_NE(written.find("<Comment>a &amp; b<Part/><Part/></Comment>\n"), std::string::npos)
        << written;
    EXPECT_EQ(written.rfind("</JDF>\n"), written.size() - 7);
}

// Elements and attributes that the layer makes equal those that the DOM's own calls make, for
// plain and prefixed names: the same names, local names, prefixes and namespaces, also after a
// prefix is declared again.
TEST_F(Layer, MadeNodesEqualTheDomsOwn)
{
    Document d;
    KElement plain = d.root.AppendElement("Media");
    plain.SetAttribute("Class", "Consumable");
    plain.SetAttribute("vyr:CustomMediaType", "Silk");
    KElement prefixed = d.root.AppendElement("vyr:Extra");
    prefixed.SetAttribute("Name", "x");

    xml::DOMDocument* doc = d.root.GetDOMElement()->getOwnerDocument();
    XMLCh const* const jdf = d.root.GetDOMElement()->getNamespaceURI();
    XMLCh const* const extension = u"http://example.invalid/JDF_Extension/1_00";
    xml::DOMElement* media = doc->createElementNS(jdf, u"Media");
    media->setAttributeNS(nullptr, u"Class", u"Consumable");
    media->setAttributeNS(extension, u"vyr:CustomMediaType", u"Silk");
    xml::DOMElement* extra = doc->createElementNS(extension, u"vyr:Extra");
    extra->setAttributeNS(nullptr, u"Name", u"x");

    for (auto [made, own] : {std::pair{plain.GetDOMElement(), media},
                             std::pair{prefixed.GetDOMElement(), extra}}) {
        EXPECT_TRUE(made->isEqualNode(own));
        EXPECT_EQ(std::u16string(made->getLocalName()), std::u16string(own->getLocalName()));
        EXPECT_EQ(made->getPrefix() == nullptr, own->getPrefix() == nullptr);
        EXPECT_EQ(made->getNamespaceURI(), own->getNamespaceURI());  // one pooled string
    }
    media->release();
    extra->release();

    // A prefix declared again gives the names made after it its new namespace.
    d.root.AddNameSpace("vyr", "urn:x-other");
    KElement later = d.root.AppendElement("vyr:Extra");
    later.SetAttribute("vyr:Name", "y");
    EXPECT_EQ(std::u16string(later.GetDOMElement()->getNamespaceURI()), u"urn:x-other");
    EXPECT_NE(later.GetDOMElement()->getAttributeNodeNS(u"urn:x-other", u"Name"), nullptr);
}

// An element whose children hold text is written inline wherever the text is among them (the
// writer finds it while writing the children one per line and writes them again); an empty text
// leaves the children one per line.
TEST_F(Layer, TextAmongChildrenIsWrittenInline)
{
    struct Case {
        char const* name;
        char const* textBefore;  // null: none
        char const* textAfter;   // set after the children; null: none
        char const* written;
    };
    Case const cases[] = {
        {"text first", "a", nullptr, "  <Comment>a<Part/><Part/></Comment>\n"},
        {"text last", nullptr, "b", "  <Comment><Part/><Part/>b</Comment>\n"},
        {"empty text", nullptr, "", "  <Comment>\n    <Part/>\n    <Part/>\n  </Comment>\n"},
        {"no text", nullptr, nullptr, "  <Comment>\n    <Part/>\n    <Part/>\n  </Comment>\n"},
    };
    for (Case const& c : cases) {
        Document d;
        KElement e = d.root.AppendElement("Comment");
        if (c.textBefore != nullptr) e.SetText(c.textBefore);
        e.AppendElement("Part");
        e.AppendElement("Part");
        if (c.textAfter != nullptr) e.SetText(c.textAfter);
        std::string const written = d.text();
        EXPECT_NE(written.find(c.written), std::string::npos) << c.name << ":\n" << written;
        EXPECT_EQ(written.rfind("</JDF>\n"), written.size() - 7) << c.name;
    }
}

// Handles are made only for elements of the layer's own live documents.
TEST_F(Layer, HandlesComeOnlyFromTheLayersDocuments)
{
    xml::DOMImplementation* impl = xml::DOMImplementationRegistry::getDOMImplementation(u"Core");
    xml::DOMDocument* foreign = impl->createDocument(nullptr, u"JDF", nullptr);
    EXPECT_TRUE(KElement(foreign->getDocumentElement()).isNull());
    foreign->release();

    Document d;
    KElement child = d.root.AppendElement("Comment");
    KElement again(child.GetDOMElement());
    ASSERT_FALSE(again.isNull());
    again.SetAttribute("Name", "x");
    EXPECT_EQ(child.GetAttribute("Name"), WString("x"));
    EXPECT_EQ(JDFNode(KElement(d.root.GetDOMElement())).GetParentNode(), KElement());
}

namespace {

// Library operations of one encode of a job whose page program has `ranges` ranges, each a
// cover range with media and a print mode, so that every per-range writer writes.
long long operationsFor(int ranges)
{
    using namespace vyr::iface::ticketsettingsi;
    TicketSettings ticket;
    UncategorizedSettings misc;
    misc.setCover(Cover::FrontBack);
    misc.setMediaPrintModeName("Plain");
    ticket.setMisc(misc);
    std::vector<PageRangeSettings> program;
    for (int i = 0; i < ranges; ++i) {
        PageRangeSettings range;
        range.setPageRangeStart(4 * i);
        range.setPageRangeEnd(4 * i + 3);
        range.setPageCount(4);
        range.setPageRangeType(i % 4 == 3 ? SubsetFlag::Inserted : SubsetFlag::Printed);
        UncategorizedSettings rangeMisc;
        rangeMisc.setCoverSubset(i % 2 == 0 ? Cover::Front : Cover::Back);
        rangeMisc.setPlexity(Plexity::Duplex);
        rangeMisc.setMediaPrintModeName("Mode");
        if (i % 4 == 3) rangeMisc.setInsertType(InsertType::Trailer);
        range.setMisc(rangeMisc);
        MediaSettings media;
        media.setMediaName("Stock");
        media.setMediaWeight(100);
        range.setMedia(media);
        program.push_back(range);
    }
    ticket.setPageProgram(program);
    std::string document;
    EXPECT_TRUE(vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create()->encode("job", ticket, document));
    return JDF::testing::LastOperationCount();
}

}  // namespace

// Every range costs the same number of library operations however long the page program is: a
// walk over the document or the page program per range would make the later ranges dearer.
TEST(Scaling, LibraryOperationsGrowLinearlyWithThePageProgram)
{
    long long const base = operationsFor(0);
    long long const small = operationsFor(400);
    long long const large = operationsFor(1600);
    double const perRangeSmall = static_cast<double>(small - base) / 400;
    double const perRangeLarge = static_cast<double>(large - base) / 1600;
    EXPECT_GT(perRangeSmall, 0);
    EXPECT_NEAR(perRangeLarge, perRangeSmall, 0.01 * perRangeSmall);
}

// ---- ticket settings records ----

// Copies of a record read the same and change apart: a page program is shared between copies
// until one of them sets it anew, texts and nested records are the copy's own.
TEST(Records, CopiesShareThePageProgramUntilOneSetsIt)
{
    namespace ts = vyr::iface::ticketsettingsi;
    ts::TicketSettings original;
    std::vector<ts::PageRangeSettings> program(3);
    program[1].setPageCount(7);
    ts::UncategorizedSettings misc;
    misc.setHalftone("Dots");
    program[2].setMisc(misc);
    original.setPageProgram(program);
    original.setJobName("Statement");

    ts::TicketSettings copy = original;
    EXPECT_EQ(&copy.getPageProgram(), &original.getPageProgram());  // shared, not copied
    EXPECT_EQ(copy.getPageProgram()[1].getPageCount(), 7);
    EXPECT_EQ(copy.getPageProgram()[2].getMisc().getHalftone(), "Dots");

    copy.setJobName("Copy");
    copy.setPageProgram(std::vector<ts::PageRangeSettings>(1));
    EXPECT_EQ(original.getJobName(), "Statement");
    ASSERT_EQ(original.getPageProgram().size(), 3u);
    EXPECT_EQ(copy.getPageProgram().size(), 1u);

    ts::TicketSettings cleared = original;
    cleared.clearPageProgram();
    cleared.clearJobName();
    EXPECT_FALSE(cleared.hasPageProgram());
    EXPECT_TRUE(cleared.getPageProgram().empty());
    EXPECT_FALSE(cleared.hasJobName());
    EXPECT_EQ(cleared.getJobName(), "");
    EXPECT_TRUE(original.hasPageProgram());
    EXPECT_EQ(original.getPageProgram()[2].getMisc().getHalftone(), "Dots");

    // A value set to its default is present all the same; an absent one reads as the default.
    ts::PageRangeSettings range;
    EXPECT_FALSE(range.hasPageCount());
    range.setPageCount(0);
    EXPECT_TRUE(range.hasPageCount());
    EXPECT_FALSE(range.hasPageRangeStart());
    range.clearPageCount();
    EXPECT_FALSE(range.hasPageCount());
}
