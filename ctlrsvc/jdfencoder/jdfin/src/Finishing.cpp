// Output and finishing read back: digital printing, cover application, mailbox, hole making,
// creasing, folding, stitching and trimming, and the orientations of the intermediate
// components that several of them show in.
#include <algorithm>
#include <climits>

#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdfencoder/IJDFEncoder.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? std::string(attribute->value) : std::string();
}

// Sets offset in turn: any jog but None.
constexpr auto kAlternateJog = static_cast<ts::ActionPoint>(0);
// Glue binding for a component without an orientation of the table.
constexpr auto kGlueBindingWithoutOrientation = static_cast<ts::GlueBinding>(0);

constexpr auto kPunchPositionWithoutOrientation = static_cast<ts::PunchPosition>(0);
constexpr auto kUnlistedPunch = static_cast<ts::Punch>(6);

// The Orientation of the input and output links as the document layer's enumerators.
std::pair<int, int> linkOrientations(std::pair<std::string, std::string> const& texts)
{
    return {enumeratorRead(texts.first, JDF::JDFResourceLink::OrientationOf),
            enumeratorRead(texts.second, JDF::JDFResourceLink::OrientationOf)};
}

bool portraitLinks(PunchLinkOrientation const& row, std::pair<int, int> links)
{
    return links.first == row.portraitInput && links.second == row.portraitOutput;
}

bool otherLinks(PunchLinkOrientation const& row, std::pair<int, int> links)
{
    return links.first == row.otherInput && links.second == row.otherOutput;
}

constexpr auto kCreasingWithoutCondition = static_cast<ts::Creasing>(5);

constexpr auto kUnknownFoldMethod = static_cast<ts::FoldMethod>(0);

// Staple details outside the table still stitch, without a kind.
constexpr auto kStapleDetailsWithoutKind = static_cast<ts::StapleDetails>(2);

constexpr auto kTrimmingWithoutSize = static_cast<ts::TrimType>(5);

bool turnsPages(int images) { return images == 2 || images == 6; }

bool isNumber(std::string_view text) { return number(text).has_value(); }

// The collation of the printed sheets as read.
struct CollateRow {
    char const* collate;
    bool collated;
};
constexpr CollateRow kCollates[] = {{"Sheet", true}, {"None", false}};

}  // namespace

// ---- intermediate components ----

std::pair<std::string, std::string> TicketReader::componentOrientations(std::string_view process,
                                                                        bool* present) const
{
    std::pair<std::string, std::string> orientations;
    if (present != nullptr) *present = false;
    for (Element const* component : resourcesNamed(JDFStrings::elm_Component)) {
        for (Element const* link : linksOf(*component)) {
            if (!linksProcess(*link, process)) continue;
            if (present != nullptr) *present = true;
            std::string const orientation = take(*link, "Orientation").value_or("");
            (valueOr(*link, "Usage") == "Input" ? orientations.first : orientations.second) =
                orientation;
        }
    }
    return orientations;
}

bool TicketReader::portraitDocument() const
{
    // A folder turns a portrait document a quarter: a fold without turned components is of
    // another orientation.
    if (Element const* folding = resource(JDFStrings::elm_FoldingParams)) {
        std::string const catalog = valueOr(*folding, JDFStrings::atr_FoldCatalog);
        if (valueOr(*folding, "NoOp") != JDFStrings::atr_true && catalog != "F6-7") {
            bool turned = false;
            componentOrientations("Folding", &turned);
            if (!turned) return false;
        }
    }
    bool punched = false;
    std::pair<int, int> const holes = linkOrientations(componentOrientations("HoleMaking", &punched));
    if (!punched) return true;
    for (PunchLinkOrientation const& row : kPunchLinkOrientations) {
        if (portraitLinks(row, holes)) return true;
    }
    for (PunchLinkOrientation const& row : kPunchLinkOrientations) {
        if (otherLinks(row, holes)) return false;
    }
    return true;
}

// ---- digital printing ----

void TicketReader::readDigitalPrintingParams()
{
    Element const* params = resource(JDFStrings::elm_DigitalPrintingParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    if (std::optional<std::string> bin = take(*params, JDFStrings::atr_OutputBin)) {
        if (*bin == "AutoSelect") {
            misc().setImplicitOutputType(true);
        } else {
            misc().setOutputType(*bin);
        }
    }
    if (CollateRow const* collate = takeRow(params->find(JDFStrings::atr_Collate), kCollates, &CollateRow::collate)) {
        if (collate->collated) {
            finishing().setCollate(true);
        } else {
            finishing();
        }
    }
    // The first deposit order and deposit (face up, face down) that write the delivery.
    takenIf(params->find(JDFStrings::atr_PageDelivery), [this](std::string_view delivery) {
        for (PageDelivery const& row : kPageDeliveries) {
            for (int deposit = 1; deposit <= 2; ++deposit) {
                char const* text = row.byDeposit[pageDeliveryColumn(deposit)];
                if (text == nullptr || delivery != text) continue;
                misc().setDepositOrder(row.key);
                misc().setDeposit(static_cast<ts::Deposit>(deposit));
                return true;
            }
        }
        return false;
    });
    if (Element const* disjointing = markup_.child(*params, JDFStrings::elm_Disjointing)) {
        disjointing->used = true;
        std::string const offset = take(*disjointing, JDFStrings::atr_OffsetDirection).value_or("");
        finishing().setJog(offset == "None" ? ts::ActionPoint::None : kAlternateJog);
        if (Element const* sheet = markup_.child(*disjointing, JDFStrings::elm_InsertSheet)) {
            if (valueOr(*sheet, JDFStrings::atr_SheetType) == "SeparatorSheet") {
                sheet->used = true;
                for (char const* name : {JDFStrings::atr_SheetFormat, JDFStrings::atr_SheetType,
                                         JDFStrings::atr_SheetUsage}) {
                    take(*sheet, name);
                }
                misc().setSeparatorSheet(true);
            }
        }
    }
    if (auto const* row = rowRead(kHeaderOrientations, &HeaderOrientationRow::orientation,
                                  componentOrientations("DigitalPrinting").second,
                                  JDF::JDFResourceLink::OrientationOf)) {
        misc().setHeaderOrientation(row->key);
    }
}

void TicketReader::readCoverApplicationParams()
{
    Element const* params = resource(JDFStrings::elm_CoverApplicationParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    auto const* row = rowRead(kGlueBindingOrientations, &GlueBindingOrientation::orientation,
                              componentOrientations("CoverApplication").first, JDF::JDFResourceLink::OrientationOf);
    finishing().setGlueBinding(row != nullptr ? row->key : kGlueBindingWithoutOrientation);
}

void TicketReader::readMailboxDetails()
{
    Element const* details = resource(JDFStrings::ext_MailboxDetails);
    if (details == nullptr) return;
    takeStructure(*details);
    linksOf(*details);
    std::optional<std::string> const use = takePlaced(details->find(JDFStrings::atr_UseMailbox), isBoolean);
    if (use != std::optional<std::string>(JDFStrings::atr_true)) return;
    ticket_.setDestination(static_cast<ts::Destination>(2));
    if (std::optional<std::string> box = take(*details, JDFStrings::atr_BoxName)) {
        ticket_.setDocboxName(std::move(*box));
    }
}

// ---- hole making and creasing ----

void TicketReader::readHoleMakingParams()
{
    Element const* params = resource(JDFStrings::elm_HoleMakingParams);
    if (params == nullptr) {
        if (hasType("HoleMaking")) finishing().setPunch(ts::Punch::Unspecified);
        return;
    }
    takeStructure(*params);
    linksOf(*params);
    if (takePlaced(params->find("NoOp"), isBoolean) == std::optional<std::string>(JDFStrings::atr_true)) {
        finishing().setPunch(ts::Punch::None);
        finishing().setPunchPosition(static_cast<ts::PunchPosition>(1));
        finishing().setPunchOrientation(ts::Orientation::Portrait);
        return;
    }
    auto const* row = takeRow(params->find(JDFStrings::atr_HoleType), kHoleTypes, &HoleType::holeType);
    bool punched = false;
    std::pair<int, int> const holes = linkOrientations(componentOrientations("HoleMaking", &punched));
    // Components without a hole type: a punch outside the table.
    ts::Punch const punch = row != nullptr ? row->key
                            : punched      ? kUnlistedPunch
                                           : ts::Punch::None;
    finishing().setPunch(punch);
    if (!punched) return;
    finishing().setPunchOrientation(ts::Orientation::Portrait);
    noteDefault("finishing.punchOrientation", "Portrait: the document shows only that one was given");
    // The first position whose links have the orientations read.
    ts::PunchPosition position = kPunchPositionWithoutOrientation;
    for (auto it = std::rbegin(kPunchLinkOrientations); it != std::rend(kPunchLinkOrientations); ++it) {
        if (landscapeDocument_ ? otherLinks(*it, holes) : portraitLinks(*it, holes)) position = it->key;
    }
    finishing().setPunchPosition(position);
}

void TicketReader::readCreasingParams()
{
    Element const* params = resource(JDFStrings::elm_CreasingParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    ts::Creasing creasing = kCreasingWithoutCondition;
    for (Element const* id : markup_.children(*params, JDFStrings::elm_GeneralID)) {
        std::string const usage = valueOr(*id, JDFStrings::atr_IDUsage);
        if (usage == JDFStrings::ext_CreaseCondition) {
            if (auto const* row =
                    takeRow(id->find(JDFStrings::atr_IDValue), kCreaseConditions, &CreaseCondition::condition)) {
                creasing = row->key;
            }
        } else if (usage == "vyr:CreasePattern" || usage == JDFStrings::ext_FoldCatalog) {
            take(*id, JDFStrings::atr_IDValue);
        } else {
            continue;
        }
        id->used = true;
        take(*id, JDFStrings::atr_IDUsage);
    }
    finishing().setCreasing(creasing);
}

// ---- folding, stitching and trimming ----

void TicketReader::readFoldingParams()
{
    Element const* params = resource(JDFStrings::elm_FoldingParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    ts::FoldMethod method = kUnknownFoldMethod;
    if (takePlaced(params->find("NoOp"), isBoolean) == std::optional<std::string>(JDFStrings::atr_true)) {
        method = ts::FoldMethod::NoFold;
    } else if (auto const* row = takeRow(params->find(JDFStrings::atr_FoldCatalog), kFoldings, &Folding::foldCatalog)) {
        method = row->key;
    }
    finishing().setFoldMethod(method);
    for (Element const* id : markup_.children(*params, JDFStrings::elm_GeneralID)) {
        if (valueOr(*id, JDFStrings::atr_IDUsage) != JDFStrings::ext_ZFoldLargeSheetsOnly) continue;
        id->used = true;
        for (char const* name : {JDFStrings::atr_IDUsage, JDFStrings::atr_IDValue, JDFStrings::atr_DataType}) {
            take(*id, name);
        }
        int const limit = options_.zFoldLimit != 0 ? options_.zFoldLimit : jdfencoder::kDefaultZFoldLimit;
        int const size = static_cast<int>(std::clamp<long long>(limit - jdfencoder::kZFoldLimitMargin, INT_MIN, INT_MAX));
        finishing().setFoldFormatSizeWidth(size);
        finishing().setFoldFormatSizeLength(size);
    }
    componentOrientations("Folding");
}

void TicketReader::readStitchingParams()
{
    Element const* params = resource(JDFStrings::elm_StitchingParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    if (!hasType("Stitching")) return;
    bool components = false;
    int const turn = linkOrientations(componentOrientations("Stitching", &components)).first;
    Attribute const* const typeAttribute = params->find(JDFStrings::atr_StitchType);
    Attribute const* const countAttribute = params->find(JDFStrings::atr_NumberOfStitches);
    if (typeAttribute == nullptr) {
        if (countAttribute != nullptr) settle(*countAttribute, false);
        finishing().setStapleDetails(components ? kStapleDetailsWithoutKind
                                                : static_cast<ts::StapleDetails>(0));
        return;
    }
    // The orientation of the imposed pages: the document's, turned by the image counts.
    bool portrait = true;
    if (misc_.hasDocumentOrientation()) {
        portrait = misc_.getDocumentOrientation() == ts::Orientation::Portrait;
        if (misc_.hasNumberNUpImages() && turnsPages(misc_.getNumberNUpImages())) portrait = !portrait;
        if (misc_.hasNumberSameUpImages() && turnsPages(misc_.getNumberSameUpImages())) portrait = !portrait;
    }
    // The first staple details that write the kind, count and turn read: the A form of a stitch.
    Stitching const* found = nullptr;
    for (Stitching const& row : kStitchings) {
        if (found != nullptr || typeAttribute->value != row.stitchType ||
            wholeNumber(countAttribute != nullptr ? countAttribute->value : "") != row.numberOfStitches) {
            continue;
        }
        if (turn == (portrait ? row.portrait : row.other)) found = &row;
    }
    // The kind and count are taken where staple details write them, else left out.
    for (Attribute const* attribute : {typeAttribute, countAttribute}) {
        if (attribute != nullptr) settle(*attribute, found != nullptr);
    }
    if (found == nullptr) return;
    finishing().setStapleDetails(found->key);
    if (!found->saddle) return;
    for (Element const* id : markup_.children(*params, JDFStrings::elm_GeneralID)) {
        std::string const usage = valueOr(*id, JDFStrings::atr_IDUsage);
        std::optional<std::string> const value = take(*id, JDFStrings::atr_IDValue);
        if (usage == "vyr:SaddlePress") {
            finishing().setSaddlePress(true);
        } else if (usage == "vyr:SaddlePressAdjustment" && value) {
            finishing().setSaddlePressAdjust(wholeNumber(*value).value_or(0));
        } else {
            continue;
        }
        id->used = true;
        take(*id, JDFStrings::atr_IDUsage);
    }
}

void TicketReader::readTrimmingParams()
{
    Element const* params = resource(JDFStrings::elm_TrimmingParams);
    if (cutMarks_) finishing().setTrimWorkflow(ts::TrimWorkflow::BestEffort);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    std::optional<std::string> width = takePlaced(params->find(JDFStrings::atr_Width), isNumber);
    std::optional<std::string> height = takePlaced(params->find(JDFStrings::atr_Height), isNumber);
    bool cut = false;
    for (Element const* id : markup_.children(*params, JDFStrings::elm_GeneralID)) {
        std::string const usage = valueOr(*id, JDFStrings::atr_IDUsage);
        if (usage != JDFStrings::ext_CutWidth && usage != JDFStrings::ext_CutHeight) continue;
        id->used = true;
        take(*id, JDFStrings::atr_IDUsage);
        (usage == JDFStrings::ext_CutWidth ? width : height) = takePlaced(id->find(JDFStrings::atr_IDValue), isNumber);
        cut = true;
    }
    std::optional<double> const w = width ? number(*width) : std::nullopt;
    std::optional<double> const h = height ? number(*height) : std::nullopt;
    // The kind that writes the sizes so: as the cut sizes or the product's, with a height or not.
    Trimming const* kind = nullptr;
    for (Trimming const& row : kTrimmings) {
        if (kind == nullptr && row.cut == cut && row.withHeight == h.has_value()) kind = &row;
    }
    if (w && kind != nullptr) {
        finishing().setTrimming(kind->key);
        finishing().setTrimWidth(tenthsOfPoints(*w));
        if (h) finishing().setTrimHeight(tenthsOfPoints(*h));
    } else {
        finishing().setTrimming(kTrimmingWithoutSize);
        finishing().setTrimWidth(0);
        noteDefault("finishing.trimWidth", "0: the document gives no size");
    }
    if (takePlaced(params->find("NoOp"), isBoolean) == std::optional<std::string>(JDFStrings::atr_true)) {
        finishing().setTrimWorkflow(ts::TrimWorkflow::NoOp);
    } else if (auto const* row = takeRow(params->find(JDFStrings::atr_SettingsPolicy), kTrimWorkflows,
                                         &TrimWorkflow::settingsPolicy)) {
        finishing().setTrimWorkflow(row->key);
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
