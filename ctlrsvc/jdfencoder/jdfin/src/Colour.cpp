// Rendering and colour read back: interpreting, rendering, colorant control and print
// condition, colour correction, colour space conversion, trapping and screening.
#include <cmath>

#include "Reader.h"
#include "jdf/JDFStrings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;
namespace pq = iface::printqualitysettings;

namespace {

// Grey: every colour mode but colour.
constexpr int kGreyColorMode = 1;
// A profile that does not replace an embedded one.
constexpr auto kNoOverrule = static_cast<pq::OverruleEmbeddedProfileIntent>(0);
constexpr char const* kProfileUrnPrefix = "urn:icc:";

// A halftone outside the screening families is written without a name: read back as this.
constexpr char const* kUnnamedHalftone = "Standard";
// The same for a text halftone that must differ from the one of the images.
constexpr char const* kUnnamedTextHalftone = "Standard text";

// Texts of the document and whether each sets a switch of the ticket.
struct SwitchRow {
    char const* text;
    bool on;
};
constexpr SwitchRow kMappingSelections[] = {{"UseLocalPrinterValues", true}, {"UsePDLValues", false}};
constexpr SwitchRow kAntiAliasings[] = {{"AntiAlias", true}, {"None", false}};

// The operations of a source colour space's profile.
constexpr std::string_view kProfileOperations[] = {"Tag", "Retag", "Untag"};

bool isProfileOperation(std::string_view text) { return isOneOf(text, kProfileOperations); }

// The objects of the screen selectors read.
constexpr std::string_view kScreenedObjects[] = {kTextObjects, kLineArtObjects, kImageObjects, kImageAndLineArtObjects};

bool isScreenedObjects(std::string_view text) { return isOneOf(text, kScreenedObjects); }


std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? std::string(attribute->value) : std::string();
}

}  // namespace

void TicketReader::readInterpretingParams()
{
    Element const* params = resource(JDFStrings::elm_InterpretingParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    if (std::optional<std::pair<double, double>> const scaling = numberPairTaken(params->find("Scaling"))) {
        misc().setZoom(clampedInt(std::round(scaling->first * 1000.0)));
    }
    if (auto const* row = takeRow(params->find("vyr:MinLineWidthAdjustment"), kMinLineWidthAdjustments,
                                  &MinLineWidthAdjustment::text)) {
        misc().setMinLineWidth(row->key);
    }
}

void TicketReader::readRenderingParams()
{
    Element const* params = resource(JDFStrings::elm_RenderingParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    if (auto const* row = takeRow(params->find("vyr:LineTextFatteningAdjustment"), kFatteningAdjustments,
                                  &FatteningAdjustment::text)) {
        misc().setFatteningEnable(row->key);
    }
    Element const* resolution = markup_.child(*params, "ObjectResolution");
    if (resolution == nullptr) return;
    resolution->used = true;
    if (std::optional<std::pair<double, double>> const dpi = numberPairTaken(resolution->find("Resolution"))) {
        misc().setWidthResolution(clampedInt(dpi->first));
        misc().setHeightResolution(clampedInt(dpi->second));
    }
    if (SwitchRow const* row = takeRow(resolution->find("AntiAliasing"), kAntiAliasings, &SwitchRow::text)) {
        misc().setImageSmoothing(row->on);
    }
}

void TicketReader::readColorantControl()
{
    Element const* control = resource(JDFStrings::elm_ColorantControl);
    if (control == nullptr) return;
    takeStructure(*control);
    linksOf(*control);
    take(*control, JDFStrings::atr_SettingsPolicy);
    std::optional<std::string> const model = take(*control, JDFStrings::atr_ProcessColorModel);
    auto const* row = rowRead(kProcessColorModels, &ProcessColorModel::model, model);
    misc().setColorMode(row != nullptr ? row->key : static_cast<ts::ColorMode>(kGreyColorMode));
}

void TicketReader::readPrintCondition()
{
    Element const* condition = resource(JDFStrings::elm_PrintCondition);
    if (condition == nullptr) return;
    takeStructure(*condition);
    linksOf(*condition);
    std::string const prefix = JDF::kExtensionPrefix;
    auto printMode = [&prefix](std::optional<std::string> name) -> std::optional<std::string> {
        if (!name || name->rfind(prefix, 0) != 0) return std::nullopt;
        return name->substr(prefix.size());
    };
    auto const named = [&prefix](std::string_view name) { return name.rfind(prefix, 0) == 0; };
    if (std::optional<std::string> mode = printMode(takePlaced(condition->find(JDFStrings::atr_Name), named))) {
        misc().setMediaPrintModeName(std::move(*mode));
    }
    for (Partition const& partition : partitions(*condition)) {
        if (std::optional<std::string> mode =
                printMode(takePlaced(partition.element->find(JDFStrings::atr_Name), named))) {
            printModes_.emplace_back(partition.runIndex, std::move(*mode));
        }
    }
}

void TicketReader::readColorCorrectionParams()
{
    Element const* params = resource(JDFStrings::elm_ColorCorrectionParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    SwitchRow const* selection = takeRow(params->find("vyr:MappingSelection"), kMappingSelections, &SwitchRow::text);
    if (selection != nullptr && selection->on) misc().setSpotColorMatching(true);
    if (std::optional<std::string> preset = take(*params, "vyr:ColorPresetName")) {
        misc().setColorPresetName(std::move(*preset));
    }
    Element const* op = markup_.child(*params, JDFStrings::elm_ColorCorrectionOp);
    if (op == nullptr) return;
    op->used = true;
    if (auto const* row = takeRow(op->find("AdjustLightness"), kLightnessAdjustments, &Adjustment::text)) {
        misc().setLightness(row->key);
    }
    if (auto const* row = takeRow(op->find("AdjustContrast"), kContrastAdjustments, &Adjustment::text)) {
        misc().setContrast(row->key);
    }
}

void TicketReader::readColorSpaceConversionParams()
{
    Element const* params = resource(JDFStrings::elm_ColorSpaceConversionParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    bool managed = false;
    for (Element const* id : markup_.children(*params, JDFStrings::elm_GeneralID)) {
        std::string const usage = valueOr(*id, JDFStrings::atr_IDUsage);
        if (usage == "vyr:EnhancedColorRendering") {
            if (auto const* row = takeRow(id->find(JDFStrings::atr_IDValue), kEnhancedColorRendering,
                                          &EnhancedColorRendering::idValue)) {
                misc().setColorManagementType(row->key);
                managed = true;
            }
        } else if (std::optional<std::string> value = usage == "vyr:ColorMappingGroup"
                                                          ? take(*id, JDFStrings::atr_IDValue)
                                                          : std::nullopt) {
            misc().setColorMappingGroupName(*value);
            misc().setSpotColorMatching(true);
        } else {
            continue;
        }
        id->used = true;
        take(*id, JDFStrings::atr_IDUsage);
    }
    bool const ops = markup_.child(*params, JDFStrings::elm_ColorSpaceConversionOp) != nullptr;
    // Written for a colour management type outside the table: nothing of it shows.
    if (!managed && !ops) misc().setColorManagementType(static_cast<ts::ColorManagementType>(0));
    readSourceColour(*params, "RGB", true);
    readSourceColour(*params, "CMYK", false);
}

void TicketReader::readSourceColour(Element const& params, char const* sourceCS, bool rgb)
{
    Element const* profileOp = nullptr;
    Element const* convertOp = nullptr;
    for (Element const* op : markup_.children(params, JDFStrings::elm_ColorSpaceConversionOp)) {
        if (valueOr(*op, JDFStrings::atr_SourceCS) != sourceCS) continue;
        (profileOp == nullptr ? profileOp : convertOp) = op;
        if (convertOp != nullptr) break;
    }
    if (profileOp == nullptr) return;
    profileOp->used = true;
    take(*profileOp, JDFStrings::atr_SourceCS);
    std::string const operation =
        takePlaced(profileOp->find(JDFStrings::atr_Operation), isProfileOperation).value_or("");
    std::string profile;
    if (Element const* fileSpec = markup_.child(*profileOp, JDFStrings::elm_FileSpec)) {
        fileSpec->used = true;
        take(*fileSpec, "ResourceUsage");
        take(*fileSpec, JDFStrings::atr_MimeType);
        std::string const url = take(*fileSpec, JDFStrings::atr_URL).value_or("");
        if (url.rfind(kProfileUrnPrefix, 0) == 0) profile = url.substr(std::string_view(kProfileUrnPrefix).size());
    }
    if (convertOp == nullptr) return;
    convertOp->used = true;
    take(*convertOp, JDFStrings::atr_SourceCS);
    take(*convertOp, JDFStrings::atr_Operation);
    auto const* intent =
        takeRow(convertOp->find(JDFStrings::atr_RenderingIntent), kRenderingIntents, &RenderingIntentName::name);
    bool const hasIntent = intent != nullptr && intent->key != pq::RenderingIntent::Perceptual;
    pq::RenderingIntent const renderingIntent = intent != nullptr ? intent->key : pq::RenderingIntent::Perceptual;
    std::string const name = operation == "Untag" ? std::string() : profile;
    if (rgb) {
        misc().setRgbProfile(name);
        if (operation == "Tag") misc().setRgbProfileOverrulePdl(kNoOverrule);
        if (hasIntent) misc().setRgbRenderingIntent(renderingIntent);
    } else {
        misc().setCmykProfile(name);
        if (operation == "Tag") misc().setCmykProfileOverrulePdl(kNoOverrule);
        if (hasIntent) misc().setCmykRenderingIntent(renderingIntent);
    }
}

void TicketReader::readTrappingDetails()
{
    Element const* details = resource(JDFStrings::elm_TrappingDetails);
    if (details == nullptr) return;
    takeStructure(*details);
    linksOf(*details);
    if (std::optional<std::string> noOp = takePlaced(details->find("NoOp"), isBoolean)) {
        misc().setSlimText(*noOp != JDFStrings::atr_true);
    }
    std::string preset;
    for (Element const* id : markup_.children(*details, JDFStrings::elm_GeneralID)) {
        if (valueOr(*id, JDFStrings::atr_IDUsage) != "vyr:Preset") continue;
        id->used = true;
        take(*id, JDFStrings::atr_IDUsage);
        preset = take(*id, JDFStrings::atr_IDValue).value_or(preset);
    }
    if (preset.empty()) {
        preset = JDFStrings::atr_Standard;
        noteDefault("misc.trappingPresetName", preset + ": the document names no preset");
    }
    misc().setTrappingPresetName(preset);
}

void TicketReader::readScreeningParams()
{
    Element const* params = resource(JDFStrings::elm_ScreeningParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);
    misc();
    std::optional<std::string> text;
    std::optional<std::string> graphics;
    std::optional<std::string> halftone;
    bool imageOnly = false;
    for (Element const* selector : markup_.children(*params, JDFStrings::elm_ScreenSelector)) {
        selector->used = true;
        if (Attribute const* frequency = selector->find("Frequency")) {
            Attribute const* const spotFunction = selector->find("SpotFunction");
            std::optional<std::string_view> const spot =
                spotFunction != nullptr ? std::optional<std::string_view>(spotFunction->value) : std::nullopt;
            // The halftone read back is the key itself: the first row that writes the screen.
            AmScreen const* screen = nullptr;
            for (AmScreen const& row : kAmScreens) {
                bool const sameSpot = row.spotFunction == nullptr ? !spot : spot == row.spotFunction;
                if (frequency->value == row.frequency && sameSpot && screen == nullptr) screen = &row;
            }
            // A screen that no halftone writes is left out.
            for (char const* name : {"Frequency", "ScreeningType", "SpotFunction"}) {
                if (Attribute const* attribute = selector->find(name)) settle(*attribute, screen != nullptr);
            }
            if (screen != nullptr && !halftone) halftone = screen->key;
            continue;
        }
        auto const* family = takeRow(selector->find("ScreeningFamily"), kScreeningFamilies, &ScreeningFamily::family);
        std::string const name = family != nullptr ? family->key : kUnnamedHalftone;
        if (family == nullptr) {
            noteDefault("misc.halftone", std::string(kUnnamedHalftone) + ": a screen selector names no screening family");
        }
        Attribute const* const sourceObjects = selector->find("SourceObjects");
        std::optional<std::string> const objects = takePlaced(sourceObjects, isScreenedObjects);
        if (sourceObjects == nullptr) {
            halftone = name;
        } else if (objects == kTextObjects) {
            text = name;
        } else if (objects == kLineArtObjects) {
            graphics = name;
        } else if (objects == kImageObjects) {
            halftone = name;
            imageOnly = true;
        } else if (objects == kImageAndLineArtObjects) {
            halftone = name;
            if (!text) text = "";
        }
    }
    // The images' own halftone beside a text one means the graphics one was given (empty when
    // the document shows none); the text halftone differs from the images' where both show.
    if (imageOnly && !graphics) graphics = "";
    if (halftone && text && !text->empty() && *text == *halftone &&
        (!graphics || *graphics == *halftone)) {
        text = kUnnamedTextHalftone;
    }
    if (text) misc().setHalftoneText(*text);
    if (graphics) misc().setHalftoneGraphics(*graphics);
    if (halftone) misc().setHalftone(*halftone);
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
