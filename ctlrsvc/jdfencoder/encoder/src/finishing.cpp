// Output and finishing: digital printing, intermediate components, mailbox, hole making,
// creasing, folding, stitching, trimming and cover application.
#include <string>
#include <vector>

#include "JDFEncoder.h"
#include "jdf/Lookup.h"
#include "ticketmapping/Mappings.h"
#include "Trace.h"
#include "persistlib/Resource.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;
using namespace iface::ticketmapping;
namespace persist = persistlib;

namespace {

vElement linksOf(JDFResource const& resource)
{
    return resource.GetLinks(resource.GetLinkString(), WString::emptyStr);
}

void setLinkOrientation(KElement const& link, int orientation)
{
    if (orientation == kNoOrientation) return;
    JDFResourceLink(link).SetOrientation(orientation);
}

// Orients the links of a process's input and output component, when each has exactly one.
void orientComponentLinks(JDFComponent const& input, JDFComponent const& output,
                          int inputOrientation, int outputOrientation)
{
    vElement const inputLinks = linksOf(input);
    vElement const outputLinks = linksOf(output);
    if (inputLinks.size() != 1 || outputLinks.size() != 1) return;
    setLinkOrientation(inputLinks[0], inputOrientation);
    setLinkOrientation(outputLinks[0], outputOrientation);
}

// The document orientation of the ticket; portrait when the ticket gives none.
ts::Orientation documentOrientation(ts::TicketSettings const& ticket)
{
    if (!ticket.hasMisc()) return ts::Orientation::Portrait;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    return misc.hasDocumentOrientation() ? misc.getDocumentOrientation()
                                         : ts::Orientation::Portrait;
}

}  // namespace

// ---- intermediate components ----

JDFComponent JDFEncoder::addIntermediateComponent(wchar_t const* processName, int usage)
{
    JDFComponent component(rootNode.addResource(
        JDFStrings::elm_Component, JDFResource::Class_Quantity, usage, WString::emptyStr,
        JDFNode::DefJDFNode, WString::emptyStr, JDFResource::DefJDFResource));
    component.SetComponentType(JDFComponent::ComponentType_PartialProduct);
    component.SetAttribute(JDFStrings::atr_Status, "Unavailable", WString::emptyStr);
    // The component belongs to its own process only.
    setCombinedProcessIndex(processName, component);
    return component;
}

// ---- digital printing ----

namespace {

constexpr char const* kAutoSelect = "AutoSelect";

// A range printed with this plexity is not printed as a cover partition.
constexpr ts::Plexity kNoCoverPartitionPlexity = static_cast<ts::Plexity>(3);

}  // namespace

void JDFEncoder::insertDigitalPrintingParams()
{
    JDFResource params = addSharedResource(JDFStrings::elm_DigitalPrintingParams);

    bool const hasFinishing = ticket.hasFinishing();
    bool const hasMisc = ticket.hasMisc();
    ts::FinishingSettings const& finishing =
        hasFinishing ? ticket.getFinishing() : noRecord<ts::FinishingSettings>();
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();

    if (hasFinishing) {
        if (hasMisc) {
            if (misc.hasImplicitOutputType() && misc.getImplicitOutputType()) {
                params.SetAttribute(JDFStrings::atr_OutputBin, kAutoSelect, WString::emptyStr);
            } else if (misc.hasOutputType()) {
                // An explicit "AutoSelect" is what the printer does anyway: no bin named.
                std::string const outputType = misc.getOutputType();
                if (outputType != kAutoSelect) {
                    params.SetAttribute(JDFStrings::atr_OutputBin, WString(outputType),
                                        WString::emptyStr);
                }
            }
        }
        // A single copy is collated whatever the ticket says.
        bool const collated = (finishing.hasCollate() && finishing.getCollate()) ||
                              (ticket.hasRunLength() && ticket.getRunLength() == 1);
        params.SetAttribute(JDFStrings::atr_Collate, collated ? "Sheet" : "None",
                            WString::emptyStr);
    }

    if (hasMisc && misc.hasDepositOrder()) {
        int const deposit = misc.hasDeposit() ? static_cast<int>(misc.getDeposit()) : 0;
        if (PageDelivery const* row = lookup(kPageDeliveries, misc.getDepositOrder())) {
            char const* delivery = row->byDeposit[pageDeliveryColumn(deposit)];
            if (delivery == nullptr) {
                JDFENC_TRACE("PAGEDELIVERY unhandled deposit enum");
            } else if (*delivery != '\0') {
                params.SetAttribute(JDFStrings::atr_PageDelivery, delivery, WString::emptyStr);
            }
        } else {
            JDFENC_TRACE("PAGEDELIVERY unhandled depositorder enum");
        }
    }

    if (hasFinishing && finishing.hasJog()) {
        KElement disjointing = params.AppendElement(JDFStrings::elm_Disjointing, WString::emptyStr);
        disjointing.SetAttribute(JDFStrings::atr_OffsetDirection,
                                 finishing.getJog() == ts::ActionPoint::None ? "None" : "Alternate",
                                 WString::emptyStr);
        if (hasMisc && misc.hasSeparatorSheet() && misc.getSeparatorSheet()) {
            KElement sheet =
                disjointing.AppendElement(JDFStrings::elm_InsertSheet, WString::emptyStr);
            sheet.SetAttribute(JDFStrings::atr_SheetFormat, "Blank", WString::emptyStr);
            sheet.SetAttribute(JDFStrings::atr_SheetType, "SeparatorSheet", WString::emptyStr);
            sheet.SetAttribute(JDFStrings::atr_SheetUsage, "Header", WString::emptyStr);
        }
    }

    if (!jobMedia.isNull()) params.RefElement(jobMedia);

    JDFComponent const output = addIntermediateComponent(L"DigitalPrinting",
                                                         JDFResourceLink::Usage_Output);
    if (hasMisc && misc.hasHeaderOrientation()) {
        int const orientation =
            lookupOrLast(kHeaderOrientations, misc.getHeaderOrientation()).orientation;
        for (KElement const& link : linksOf(output)) setLinkOrientation(link, orientation);
    }

    if (hasMisc && misc.hasCover() && ticket.hasPageProgram()) {
        if (CoverPartitions const* row = lookup(kCoverPartitions, misc.getCover())) {
            if (row->front) {
                insertCoverDigitalPrintingPartitions(params, ticket.getPageProgram(),
                                                     ts::Cover::Front);
            }
            if (row->back) {
                insertCoverDigitalPrintingPartitions(params, ticket.getPageProgram(),
                                                     ts::Cover::Back);
            }
        } else {
            JDFENC_TRACE("Unsupported ticketsettingsi::Cover.");
        }
    }
}

void JDFEncoder::insertCoverDigitalPrintingPartitions(
    JDFResource& params, std::vector<ts::PageRangeSettings> const& pageProgram, ts::Cover cover)
{
    setRunIndexPartitionKeys(params);
    JDFMedia const& coverMedia = cover == ts::Cover::Front ? frontCoverMedia : backCoverMedia;
    RunIndexTexts written;
    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const& misc = range.getMisc();
        if (!misc.hasCoverSubset() || misc.getCoverSubset() != cover ||
            misc.getPlexity() == kNoCoverPartitionPlexity) {
            continue;
        }
        JDFResource partition = appendRunIndexPartition(params, getRunIndex(range), written);
        if (partition.isNull()) continue;
        // A cover range without media of its own has no Media to refer to, so its partition
        // gets no reference rather than an empty or dangling one.
        if (!coverMedia.isNull()) partition.RefElement(coverMedia);
    }
}

// ---- cover application ----

void JDFEncoder::insertCoverApplicationParams()
{
    if (!ticket.hasFinishing()) return;
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    if (!finishing.hasGlueBinding()) return;
    ts::GlueBinding const glueBinding = finishing.getGlueBinding();
    if (glueBinding == ts::GlueBinding::None) return;

    // The parameters carry nothing of their own and keep the process's index on their link;
    // the glue binding shows in the orientation of the component that goes in.
    rootNode.addResource(JDFStrings::elm_CoverApplicationParams, JDFResource::Class_Parameter,
                         JDFResourceLink::Usage_Input, WString::emptyStr, JDFNode::DefJDFNode,
                         WString::emptyStr, JDFResource::DefJDFResource);
    JDFComponent const input = addIntermediateComponent(L"CoverApplication",
                                                        JDFResourceLink::Usage_Input);
    vElement const links = linksOf(input);
    if (links.size() != 1) return;
    if (GlueBindingOrientation const* row = lookup(kGlueBindingOrientations, glueBinding)) {
        setLinkOrientation(links[0], row->orientation);
    }
}

// ---- mailbox ----

namespace {

// The destinations that deliver into a mailbox of the printer.
struct MailboxDestination {
    ts::Destination key;
};

constexpr MailboxDestination kMailboxDestinations[] = {
    {static_cast<ts::Destination>(2)},
    {static_cast<ts::Destination>(3)},
};

}  // namespace

void JDFEncoder::insertMailBoxParams()
{
    JDFENC_TRACE("MailBox params .. begin");
    JDFResource details = addSharedResource(JDFStrings::ext_MailboxDetails);
    bool const mailbox = ticket.hasDestination() &&
                         lookup(kMailboxDestinations, ticket.getDestination()) != nullptr;
    details.SetAttribute(JDFStrings::atr_UseMailbox, mailbox ? JDFStrings::atr_true : JDFStrings::atr_false,
                         WString::emptyStr);
    if (mailbox && ticket.hasDocboxName()) {
        details.SetAttribute(JDFStrings::atr_BoxName, WString(ticket.getDocboxName()), WString::emptyStr);
    }
}

// ---- hole making ----

void JDFEncoder::insertHoleMakingParams()
{
    if (!ticket.hasFinishing()) return;
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    if (!finishing.hasPunch()) return;
    ts::Punch const punch = finishing.getPunch();
    if (punch == ts::Punch::Unspecified) return;

    JDFResource params = addSharedResource(JDFStrings::elm_HoleMakingParams);
    // "Do not punch" at the first position in portrait is stated as a no-operation; any other
    // punch None leaves the parameters empty.
    if (punch == ts::Punch::None && finishing.hasPunchPosition() && finishing.hasPunchOrientation() &&
        finishing.getPunchPosition() == static_cast<ts::PunchPosition>(1) &&
        finishing.getPunchOrientation() == ts::Orientation::Portrait) {
        params.SetNoOp(true);
        return;
    }
    if (HoleType const* row = lookup(kHoleTypes, punch)) {
        params.SetAttribute(JDFStrings::atr_HoleType, row->holeType, WString::emptyStr);
    }
    if (punch != ts::Punch::None) insertPunchComponents();
}

void JDFEncoder::insertPunchComponents()
{
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    // The punch orientation only has to be there; its value plays no part in the links.
    if (!finishing.hasPunchPosition() || !finishing.hasPunchOrientation()) return;
    bool const portrait = documentOrientation(ticket) == ts::Orientation::Portrait;

    JDFComponent const input =
        addIntermediateComponent(L"HoleMaking", JDFResourceLink::Usage_Input);
    JDFComponent const output =
        addIntermediateComponent(L"HoleMaking", JDFResourceLink::Usage_Output);
    if (PunchLinkOrientation const* row =
            lookup(kPunchLinkOrientations, finishing.getPunchPosition())) {
        orientComponentLinks(input, output, portrait ? row->portraitInput : row->otherInput,
                             portrait ? row->portraitOutput : row->otherOutput);
    }
}

// ---- creasing ----

void JDFEncoder::insertCreasingParams()
{
    if (!ticket.hasFinishing()) return;
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    if (!finishing.hasCreasing()) return;
    ts::Creasing const creasing = finishing.getCreasing();
    if (creasing == ts::Creasing::None) return;

    // The creaser takes its pattern from the fold catalogue.
    JDFResource params = addSharedResource(JDFStrings::elm_CreasingParams);
    params.appendGeneralID(WString("vyr:CreasePattern"), WString("FoldCatalog"));
    params.appendGeneralID(WString(JDFStrings::ext_FoldCatalog), WString("F4-1"));
    // A creasing value without a condition keeps the condition's IDUsage only.
    KElement condition = params.appendGeneralID(WString(JDFStrings::ext_CreaseCondition));
    if (CreaseCondition const* row = lookup(kCreaseConditions, creasing)) {
        condition.SetAttribute(JDFStrings::atr_IDValue, WString(row->condition));
    }
}

// ---- folding ----

namespace {

// The encoder's name towards the persistence service (the Z-fold limit it keeps, and the limit
// when it keeps none: IJDFEncoder.h).
constexpr char const* kPersistClientName = "JDFencoder";

// Holds a registration with the persistence client and ends it on every way out of its scope.
class PersistClientRegistration {
public:
    explicit PersistClientRegistration(std::string clientName)
    {
        persist::Resource::RegisterPersistClient(std::move(clientName));
    }
    PersistClientRegistration(PersistClientRegistration const&) = delete;
    PersistClientRegistration& operator=(PersistClientRegistration const&) = delete;
    ~PersistClientRegistration()
    {
        if (!ended_) {
            // Leaving through an exception: that exception is the one to report.
            try {
                persist::Resource::UnregisterPersistClient();
            } catch (...) {
            }
        }
    }
    // Ends the registration on the normal way out, where a failure may be reported.
    void end()
    {
        ended_ = true;
        persist::Resource::UnregisterPersistClient();
    }

private:
    bool ended_ = false;
};

// The persisted large-sheet limit of the Z-fold.
int readZFoldLimit()
{
    int limit = kDefaultZFoldLimit;
    PersistClientRegistration registration(kPersistClientName);
    persist::Resource const limits =
        persist::Resource::getRoot().getResource(kZFoldLimitResource, false);
    auto const attribute = static_cast<persist::RemAttributeIDEnum>(kZFoldLimitAttribute);
    if (limits.hasAttribute(attribute)) limit = limits.getAttribute(attribute, false).getInt();
    registration.end();
    return limit;
}

// Whether a Z-folded job's fold format is the large sheet: both sizes at the threshold.
bool isZFoldLargeSheet(ts::FinishingSettings const& finishing)
{
    if (!finishing.hasFoldFormatSizeWidth() || !finishing.hasFoldFormatSizeLength()) return false;
    // Wide enough for any persisted limit.
    long long const threshold = static_cast<long long>(readZFoldLimit()) - kZFoldLimitMargin;
    return finishing.getFoldFormatSizeLength() == threshold &&
           finishing.getFoldFormatSizeWidth() == threshold;
}

}  // namespace

void JDFEncoder::insertFoldingParams()
{
    if (!ticket.hasFinishing()) return;
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    if (!finishing.hasFoldMethod()) return;
    ts::Orientation const orientation = documentOrientation(ticket);

    JDFResource params = addSharedResource(JDFStrings::elm_FoldingParams);
    ts::FoldMethod const foldMethod = finishing.getFoldMethod();
    if (Folding const* row = lookup(kFoldings, foldMethod)) {
        if (row->foldCatalog == nullptr) {
            params.SetNoOp(true);
        } else {
            params.SetAttribute(JDFStrings::atr_FoldCatalog, row->foldCatalog, WString::emptyStr);
        }
    }
    bool const zFold = foldMethod == ts::FoldMethod::ZFold;
    if (zFold && isZFoldLargeSheet(finishing)) {
        JDFGeneralID largeSheetsOnly(
            params.AppendElement(JDFStrings::elm_GeneralID, WString::emptyStr));
        largeSheetsOnly.SetIDUsage(WString(JDFStrings::ext_ZFoldLargeSheetsOnly));
        largeSheetsOnly.SetDataType(WString("boolean"));
        largeSheetsOnly.SetIDValue(WString(JDFStrings::atr_true));
    }

    // The folder turns a portrait document a quarter in and back out; a Z-fold turns it over.
    bool const turned =
        foldMethod != ts::FoldMethod::NoFold && orientation == ts::Orientation::Portrait;
    if (!zFold && !turned) return;
    JDFComponent const input = addIntermediateComponent(L"Folding", JDFResourceLink::Usage_Input);
    JDFComponent const output = addIntermediateComponent(L"Folding", JDFResourceLink::Usage_Output);
    if (zFold) {
        orientComponentLinks(input, output, kRotate180, kRotate180);
    } else {
        orientComponentLinks(input, output, kRotate90, kRotate270);
    }
}

// ---- stitching ----

namespace {

// Image counts that turn the pages a quarter on the sheet.
bool turnsPages(int images) { return images == 2 || images == 6; }

// The orientation of pages turned a quarter.
ts::Orientation rotateOrientation(ts::Orientation orientation)
{
    switch (orientation) {
    case ts::Orientation::Unknown:
    case ts::Orientation::Portrait:
    case ts::Orientation::ReversePortrait:
    case ts::Orientation::AsContent:
        return ts::Orientation::Landscape;
    case ts::Orientation::Landscape:
    case ts::Orientation::ReverseLandscape:
        return ts::Orientation::Portrait;
    }
    return ts::Orientation::Unknown;
}

}  // namespace

ts::Orientation JDFEncoder::determineImposedOrientation()
{
    if (!ticket.hasMisc()) return ts::Orientation::Portrait;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    if (!misc.hasDocumentOrientation()) return ts::Orientation::Portrait;

    // The counts turn the pages whether or not the layout asks for N-up or same-up.
    ts::Orientation orientation = misc.getDocumentOrientation();
    if (misc.hasNumberNUpImages() && turnsPages(misc.getNumberNUpImages())) {
        orientation = rotateOrientation(orientation);
    }
    if (misc.hasNumberSameUpImages() && turnsPages(misc.getNumberSameUpImages())) {
        orientation = rotateOrientation(orientation);
    }
    return orientation;
}

void JDFEncoder::insertStitchingParams()
{
    JDFResource params = addSharedResource(JDFStrings::elm_StitchingParams);
    ts::Orientation const imposed = determineImposedOrientation();
    if (!ticket.hasFinishing()) return;
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    if (!finishing.hasStapleDetails()) return;
    ts::StapleDetails const stapleDetails = finishing.getStapleDetails();
    if (static_cast<int>(stapleDetails) == 0) return;

    int turn = kRotate0;
    if (Stitching const* row = lookup(kStitchings, stapleDetails)) {
        params.SetAttribute(JDFStrings::atr_StitchType, row->stitchType, WString::emptyStr);
        params.SetAttribute(JDFStrings::atr_NumberOfStitches, row->numberOfStitches,
                            WString::emptyStr);
        turn = imposed == ts::Orientation::Portrait ? row->portrait : row->other;
        if (row->saddle) {
            if (finishing.hasSaddlePress() && finishing.getSaddlePress()) {
                params.appendGeneralID(WString("vyr:SaddlePress"), WString("On"));
            }
            if (finishing.hasSaddlePressAdjust()) {
                JDFGeneralID adjustment(
                    params.AppendElement(JDFStrings::elm_GeneralID, WString::emptyStr));
                adjustment.SetIDUsage(WString("vyr:SaddlePressAdjustment"));
                adjustment.SetSignedIDValue(finishing.getSaddlePressAdjust());
            }
        }
    }

    JDFComponent const input = addIntermediateComponent(L"Stitching", JDFResourceLink::Usage_Input);
    JDFComponent const output =
        addIntermediateComponent(L"Stitching", JDFResourceLink::Usage_Output);
    orientComponentLinks(input, output, turn, turn);
}

// ---- trimming ----

void JDFEncoder::insertTrimmingParams()
{
    if (!ticket.hasFinishing()) return;
    ts::FinishingSettings const& finishing = ticket.getFinishing();
    if (!finishing.hasTrimming()) return;
    ts::TrimType const trimming = finishing.getTrimming();
    if (trimming == ts::TrimType::None || !finishing.hasTrimWidth()) return;

    JDFResource params = addSharedResource(JDFStrings::elm_TrimmingParams);
    double const widthValue = finishing.getTrimWidth();
    double const heightValue = finishing.hasTrimHeight() ? finishing.getTrimHeight() : 0.0;
    std::string widthText;
    std::string heightText;
    formatAsPoints(widthValue, widthText);
    formatAsPoints(heightValue, heightText);

    if (Trimming const* row = lookup(kTrimmings, trimming)) {
        // A height of 0 means none.
        bool const height = row->withHeight && heightValue != 0.0;
        if (row->cut) {
            params.appendGeneralID(WString(JDFStrings::ext_CutWidth), WString(widthText));
            if (height) {
                params.appendGeneralID(WString(JDFStrings::ext_CutHeight), WString(heightText));
            }
        } else {
            if (height) {
                params.SetAttribute(JDFStrings::atr_Height, WString(heightText), WString::emptyStr);
            }
            params.SetAttribute(JDFStrings::atr_Width, WString(widthText), WString::emptyStr);
        }
    } else {
        JDFENC_TRACE("Unsupported trimming value");
    }

    if (!finishing.hasTrimWorkflow()) return;
    if (TrimWorkflow const* row = lookup(kTrimWorkflows, finishing.getTrimWorkflow())) {
        if (row->settingsPolicy == nullptr) {
            params.SetNoOp(true);
        } else {
            params.SetAttribute(JDFStrings::atr_SettingsPolicy, row->settingsPolicy,
                                WString::emptyStr);
        }
    } else {
        JDFENC_TRACE("Unsupported trimming workflow value");
    }
}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
