// The encode pipeline, the node header, the resource pool assembly, comments and audit pool,
// and point formatting.
#include <locale>
#include <memory>
#include <sstream>

#include "JDFEncoder.h"
#include "jdf/Lookup.h"
#include "ticketmapping/Mappings.h"
#include "Trace.h"

#ifndef JDFENC_EXTENSION_NAMESPACE_URI
#error "JDFENC_EXTENSION_NAMESPACE_URI must be set by the build"
#endif
#ifndef JDFENC_AGENT_NAME
#error "JDFENC_AGENT_NAME must be set by the build"
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;
using namespace iface::ticketmapping;

namespace detail {

// Keeps only the name from a compiler's function signature: the text between the last space before
// the first '(' and that '('. "bool ns::Type::run(int)" gives "ns::Type::run". Text without a '('
// comes back whole.
std::string qualifiedFunctionName(char const* prettyFunction)
{
    std::string text(prettyFunction);
    std::size_t open = text.find('(');
    if (open == std::string::npos) return text;
    std::size_t start = text.rfind(' ', open);
    // With no space before the '(', as in a constructor's signature, the name starts at position
    // 0; otherwise it starts one past the space.
    start = (start == std::string::npos) ? 0 : start + 1;
    return text.substr(start, open - start);
}

}  // namespace detail

namespace {

// Decimal separator '.', everything else as the classic "C" numpunct (no digit grouping).
class decimal_point : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return '.'; }
};

// A null handle, made from no DOM element.
template <typename Handle>
Handle nullElement()
{
    return Handle(KElement(static_cast<XERCES_CPP_NAMESPACE::DOMElement*>(nullptr)));
}

}  // namespace

std::shared_ptr<IJDFEncoder> IJDFEncoder::Create() { return std::make_shared<JDFEncoder>(); }

JDFEncoder::JDFEncoder() : extensionPrefix("vyr")
{
    // A JDF::Exception from the library start-up is traced and goes no further, so Create still
    // hands out an encoder.
    try {
        PlatformUtils::Initialize();
        JDFENC_TRACE("Encoder initialized.");
    } catch (JDF::Exception const&) {
        JDFENC_TRACE("Failed to initialize the JDF encoder.");
    }
}

JDFEncoder::~JDFEncoder() { CleanUp(); }

// Returns false on a JDF::Exception and lets other exceptions through. The caller's document is
// assigned only once the whole ticket has been serialised, so a failure before that leaves its old
// content. The working state lives in members (rootNode, ticket and the media handles), so one
// encoder can serve only one encode call at a time.
bool JDFEncoder::encode(std::string const&, ts::TicketSettings const& settings,
                        std::string& document)
{
    JDFENC_TRACE("Initializing JDF encode...");
    // Declared before the handles are taken, so that it is released after every clean-up.
    std::unique_ptr<JDFDoc> doc;
    try {
        doc = std::make_unique<JDFDoc>(0);
        rootNode = JDFNode(doc->GetRoot(WString::emptyStr, WString::emptyStr));
        rootNode.init(true, JDFNode::DefJDFNode);
        // The insert methods take no arguments: they read ticket and write below rootNode, so both
        // must be set before the first of them runs.
        ticket = settings;

        JDFENC_TRACE("Preparing JDF header...");
        insertHeader();
        JDFENC_TRACE("Preparing JDF comments...");
        insertComments();
        JDFENC_TRACE("Preparing JDF audit pool...");
        insertAuditPool();
        JDFENC_TRACE("Preparing JDF resource pool...");
        insertResourcePool();

        JDFENC_TRACE("Creating JDF...");
        // Must come before ToString, or elements that were created but never filled would appear
        // in the text.
        rootNode.EraseEmptyNodes(true);
        WString text = doc->ToString();
        // The document text holds no zero byte (the document layer replaces U+0000), so the
        // bytes up to the terminating zero are all of them: they are moved, not copied.
        document = text.releaseBytes();
    } catch (JDF::Exception const& e) {
        CleanUp();
        JDFENC_TRACE("Failed to create ticket with %s", e.getMessage().c_str());
        return false;
    } catch (...) {
        // Not the document library's: clean up while the document exists, then pass it on.
        CleanUp();
        throw;
    }
    CleanUp();
    return true;
}

// Each handle is compared with a null handle and set to null once released, so a second call, such
// as the destructor's after encode, finds nothing to do. The root goes last because DeleteNode
// takes its tree down, and handles to elements inside a tree must be dropped before that.
void JDFEncoder::CleanUp()
{
    // Clean-up runs on every way out of encode and must not fail itself: a failing flush
    // still drops the handle.
    auto release = [](auto& handle) {
        try {
            handle.Flush();
        } catch (JDF::Exception const&) {
        }
    };
    if (jobMedia != nullElement<KElement>()) {
        JDFENC_TRACE("Cleaned up job media.");
        release(jobMedia);
        jobMedia = nullElement<JDFMedia>();
    }
    if (frontCoverMedia != nullElement<KElement>()) {
        release(frontCoverMedia);
        frontCoverMedia = nullElement<JDFMedia>();
    }
    if (backCoverMedia != nullElement<KElement>()) {
        release(backCoverMedia);
        backCoverMedia = nullElement<JDFMedia>();
    }
    if (layoutElement != nullElement<KElement>()) {
        JDFENC_TRACE("Cleaned up layout element");
        release(layoutElement);
        layoutElement = nullElement<JDFLayoutElement>();
    }
    if (rootNode != nullElement<KElement>()) {
        JDFENC_TRACE("Cleaned up root node");
        release(rootNode);
        try {
            rootNode.DeleteNode();
        } catch (JDF::Exception const&) {
        }
        rootNode = nullElement<JDFNode>();
    }
}

// ---- node header ----

void JDFEncoder::insertHeader()
{
    // A Combined node carries out several processes in one node; its Types attribute lists them in
    // order, and resource links refer to them by position in that list.
    rootNode.SetEnumType(JDFNode::Type_Combined);
    rootNode.SetTypes(getProcessTypes());
    rootNode.SetCategory(WString("DigitalPrinting"));
    rootNode.SetVersion(JDFNode::Version_1_5);
    // Declares the prefix for the vyr: names written later. Those names are spelled out as
    // literals, so changing extensionPrefix in the constructor alone would leave them with an
    // undeclared prefix.
    rootNode.AddNameSpace(extensionPrefix, WString(JDFENC_EXTENSION_NAMESPACE_URI));
    if (ticket.hasJobName()) rootNode.SetDescriptiveName(WString(ticket.getJobName()));
    if (ticket.hasQueueName()) {
        std::string queueName = ticket.getQueueName();
        // An empty queue name counts as absent and writes no attribute, whereas the job name above
        // is written whenever the ticket has one.
        if (!queueName.empty()) rootNode.SetAttribute("vyr:LabelName", WString(queueName));
    }
}

// Builds the ordered process list from ticket alone. insertHeader writes it as Types and
// getProcessIndex searches a freshly built copy, so ticket must not change during an encode or the
// indexes would no longer match. Without misc and finishing records the list has seven entries,
// with DigitalPrinting at 4 and vyr:Mailbox at 6; a contrast setting inserts ColorCorrection at 4
// and moves DigitalPrinting to 5.
vWString JDFEncoder::getProcessTypes()
{
    bool const hasMisc = ticket.hasMisc();
    bool const hasFinishing = ticket.hasFinishing();
    // noRecord only gives the reference something to bind to; every read of misc or finishing
    // below is guarded by its has flag.
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();
    ts::FinishingSettings const& finishing =
        hasFinishing ? ticket.getFinishing() : noRecord<ts::FinishingSettings>();

    vWString types;
    types.add(L"LayoutPreparation");
    types.add(L"Imposition");
    types.add(L"Interpreting");
    types.add(L"Rendering");
    // A colour preset name adds two processes: ColorCorrection here and ColorSpaceConversion
    // further down.
    if (hasMisc && (misc.hasContrast() || misc.hasLightness() || misc.hasColorPresetName())) {
        types.add(L"ColorCorrection");
    }
    if (hasFinishing && finishing.hasFoldMethod()) types.add(L"Folding");
    types.add(L"DigitalPrinting");
    if (hasMisc && misc.hasTrappingPresetName()) types.add(L"Trapping");
    if (hasFinishing && finishing.hasPunch()) types.add(L"HoleMaking");
    types.add(L"Gathering");
    // Depends only on the misc record being there, not on any field in it.
    if (hasMisc) types.add(L"Screening");
    if (hasMisc && misc.hasColorMode()) types.add(L"ColorantControl");
    if (hasMisc && (misc.hasColorPresetName() || misc.hasColorManagementType())) {
        types.add(L"ColorSpaceConversion");
    }
    // An explicit None is treated like a missing setting, here and for creasing and trimming.
    if (hasFinishing && finishing.hasGlueBinding() &&
        finishing.getGlueBinding() != ts::GlueBinding::None) {
        types.add(L"CoverApplication");
    }
    if (hasFinishing && finishing.hasStapleDetails()) types.add(L"Stitching");
    if (hasFinishing && finishing.hasCreasing() && finishing.getCreasing() != ts::Creasing::None) {
        types.add(L"Creasing");
    }
    // Trimming also needs a width; a trim type alone adds no process.
    if (hasFinishing && finishing.hasTrimming() && finishing.getTrimming() != ts::TrimType::None &&
        finishing.hasTrimWidth()) {
        types.add(L"Trimming");
    }
    types.add(L"vyr:Mailbox");
    return types;
}

// Gives the zero-based position in Types, or -1 when this ticket doesn't use the process.
int JDFEncoder::getProcessIndex(wchar_t const* processName)
{
    return getProcessTypes().index(WString(processName), 0);
}

// ---- resource pool ----

void JDFEncoder::insertResourcePool()
{
    // Every step runs for every ticket. An exception from one skips the rest, and encode then
    // produces no text.
    JDFENC_TRACE("Inserting customer info...");
    insertCustomerInfo();
    JDFENC_TRACE("Inserting layout element...");
    insertLayoutElement();
    JDFENC_TRACE("Inserting runlist...");
    insertRunList();
    JDFENC_TRACE("Inserting media...");
    insertMedia();
    JDFENC_TRACE("Inserting layout...");
    insertLayout();
    JDFENC_TRACE("Inserting layoutprep...");
    insertLayoutPreparationParams();
    JDFENC_TRACE("Inserting interpreting params...");
    insertInterpretingParams();
    JDFENC_TRACE("Inserting rendering params...");
    insertRenderingParams();
    JDFENC_TRACE("Inserting colorant control params...");
    insertColorantControl();
    insertPrintCondition();
    JDFENC_TRACE("Inserting color correction params...");
    insertColorCorrectionParams();
    JDFENC_TRACE("Inserting color space conversion params...");
    insertColorSpaceConversionParams();
    insertTrappingDetails();
    JDFENC_TRACE("Inserting color screening params...");
    insertScreeningParams();
    insertDigitalPrintingParams();
    insertCoverApplicationParams();
    insertMailBoxParams();
    insertHoleMakingParams();
    insertCreasingParams();
    insertFoldingParams();
    insertStitchingParams();
    insertTrimmingParams();
    JDFENC_TRACE("Inserting final component..");
    insertFinalComponent();
}

void removeCombinedProcessIndex(JDFResource& resource)
{
    for (KElement const& element : resource.GetLinks(resource.GetLinkString(), WString::emptyStr)) {
        JDFResourceLink link(element);
        link.RemoveAttribute(JDFStrings::atr_CombinedProcessIndex, WString::emptyStr);
    }
}

// Ties every link of the resource to one process. For a ticket without misc and finishing records,
// "Gathering" gives index 5.
void JDFEncoder::setCombinedProcessIndex(wchar_t const* processName, JDFResource& resource)
{
    int index = getProcessIndex(processName);
    // A process missing from the ticket leaves the links as they were.
    if (index == -1) return;
    JDFIntegerList indexes(index);
    for (KElement const& element : resource.GetLinks(resource.GetLinkString(), WString::emptyStr)) {
        JDFResourceLink link(element);
        link.SetCombinedProcessIndex(indexes);
    }
}

// Adds an input resource to the root node, then strips the process index from its links so that it
// isn't bound to a single process.
JDFResource JDFEncoder::addSharedResource(char const* name, int resourceClass)
{
    JDFResource resource = rootNode.addResource(
        name, resourceClass, JDFResourceLink::Usage_Input, WString::emptyStr, JDFNode::DefJDFNode,
        WString::emptyStr, JDFResource::DefJDFResource);
    removeCombinedProcessIndex(resource);
    return resource;
}

// ---- comments and audit pool ----

namespace {

void appendNamedComment(JDFNode& node, char const* name, WString const& text)
{
    JDFComment comment = node.AppendComment();
    comment.SetName(WString(name));
    comment.SetText(text);
}

}  // namespace

void JDFEncoder::insertComments()
{
    appendNamedComment(rootNode, "vyr:TicketVersion", WString("4.00"));

    bool const hasMisc = ticket.hasMisc();
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();

    if (hasMisc && misc.hasCover()) {
        if (CoverComment const* row = lookup(kCoverComments, misc.getCover())) {
            appendNamedComment(rootNode, JDFStrings::ext_Covers, WString(row->text));
        }
    }
    if (hasMisc && misc.hasOperatorNotes()) {
        appendNamedComment(rootNode, "Instruction", WString(misc.getOperatorNotes()));
    }

    // Zero marks a size the ticket doesn't give, which the check below then catches.
    double width = 0;
    double height = 0;
    ts::Orientation orientation = ts::Orientation::Portrait;
    if (hasMisc) {
        if (misc.hasDocumentWidth()) width = misc.getDocumentWidth();
        if (misc.hasDocumentHeight()) height = misc.getDocumentHeight();
        if (misc.hasDocumentOrientation()) orientation = misc.getDocumentOrientation();
    }
    // Both sides are replaced if either is missing or not positive, so a width of 2000 without a
    // height becomes 2100 by 2970. The unit is a tenth of a millimetre, making this A4. The
    // ticket's orientation still applies.
    if (width <= 0 || height <= 0) {
        width = 2100;
        height = 2970;
    }
    std::string w;
    std::string h;
    formatAsPoints(width, w);
    formatAsPoints(height, h);
    // Any orientation other than Portrait swaps the sides: the default size reads roughly 595 by
    // 842 points in portrait and 842 by 595 otherwise.
    std::string text = (orientation == ts::Orientation::Portrait) ? w + " " + h : h + " " + w;
    appendNamedComment(rootNode, JDFStrings::ext_DocumentDimension, WString(text));
}

void JDFEncoder::insertAuditPool()
{
    JDFAuditPool auditPool = rootNode.GetAuditPool();
    JDFAudit created = auditPool.GetAudit(0, JDFAudit::AuditType_Created, MapWString::emptyMap);
    created.SetAgentName(WString(JDFENC_AGENT_NAME));
    // This setter is static, so it affects state shared by all audits; the name for this ticket is
    // already on the element itself. The same goes for the version below.
    JDFAudit::setStaticAgentName(WString::emptyStr);
    created.SetAgentVersion(WString("[Korvane PRODUCT VERSION]"));
    JDFAudit::setStaticAgentVersion(WString::emptyStr);
}

// ---- formatting ----

void formatAsPoints(double value, std::string& text)
{
    try {
        std::ostringstream stream;
        stream.imbue(std::locale(stream.getloc(), new decimal_point));
        stream.setf(std::ios::fixed, std::ios::floatfield);
        stream.precision(3);
        stream << value * kPointsPerTenthMillimetre;
        text = stream.str();
    } catch (...) {
        // The text keeps what it held.
    }
}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
