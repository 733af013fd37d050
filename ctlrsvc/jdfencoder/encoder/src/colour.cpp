// Rendering and colour: interpreting, rendering, colorant control and print condition, colour
// correction, colour space conversion, screening and trapping.
#include <string>
#include <vector>

#include "JDFEncoder.h"
#include "jdf/Lookup.h"
#include "ticketmapping/Mappings.h"
#include "Trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;
using namespace iface::ticketmapping;
namespace pq = iface::printqualitysettings;

namespace {

// The printer's own print modes and presets are names in the extension namespace.
std::string extensionName(std::string const& name) { return kExtensionPrefix + name; }

// Fills a GeneralID that the caller has already appended. Both attributes are written in one step,
// so an element this function was not called for carries neither of them.
void setGeneralID(KElement& generalId, char const* idUsage, WString const& idValue)
{
    generalId.SetAttribute(JDFStrings::atr_IDUsage, idUsage);
    generalId.SetAttribute(JDFStrings::atr_IDValue, idValue);
}

}  // namespace

// ---- interpreting ----

void JDFEncoder::insertInterpretingParams()
{
    JDFInterpretingParams params(addSharedResource(JDFStrings::elm_InterpretingParams));
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();

    if (misc.hasZoom()) {
        // A zoom of 500 gives 0.5 and 1414 gives 1.414. The same factor serves both axes, so the
        // page keeps its proportions.
        double const factor = static_cast<double>(misc.getZoom()) / 1000.0;  // 1000 is unscaled
        params.SetScaling(JDFXYPair(factor, factor));
    }
    if (misc.hasMinLineWidth()) {
        if (MinLineWidthAdjustment const* row =
                lookup(kMinLineWidthAdjustments, misc.getMinLineWidth())) {
            params.SetAttribute("vyr:MinLineWidthAdjustment", row->text);
        } else {
            // The attribute is left out rather than given a default. A scaling set above stays in
            // place.
            JDFENC_TRACE("Unsupported minimum line width value");
        }
    }
}

// ---- rendering ----

void JDFEncoder::insertRenderingParams()
{
    JDFENC_TRACE("rendering params .. begin");
    JDFRenderingParams params(addSharedResource(JDFStrings::elm_RenderingParams));
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();

    if (misc.hasFatteningEnable()) {
        // A value without a row is passed over here without a trace, and the method goes on to the
        // resolution.
        if (FatteningAdjustment const* row =
                lookup(kFatteningAdjustments, misc.getFatteningEnable())) {
            params.SetAttribute("vyr:LineTextFatteningAdjustment", row->text);
        }
    }

    // One ObjectResolution for all objects (no SourceObjects), with the resolution when both
    // are given (a single one is dropped) and the anti-aliasing choice when image smoothing is.
    bool const hasResolution = misc.hasWidthResolution() && misc.hasHeightResolution();
    bool const hasSmoothing = misc.hasImageSmoothing();
    // Leaves before the append, so that no ObjectResolution without content is created. A ticket
    // with a width resolution of 600, no height and no smoothing setting ends here.
    if (!hasResolution && !hasSmoothing) return;

    JDFObjectResolution resolution = params.AppendObjectResolution();
    if (hasResolution) {
        resolution.SetResolution(JDFXYPair(static_cast<double>(misc.getWidthResolution()),
                                           static_cast<double>(misc.getHeightResolution())));
    }
    if (hasSmoothing) {
        // Smoothing switched off is written as "None". Without the setting the attribute is
        // absent, so the two cases stay distinct in the output.
        resolution.SetAntiAliasing(WString(misc.getImageSmoothing() ? "AntiAlias" : "None"));
    }
}

// ---- colorant control and print condition ----

namespace {

// Used when lookup finds no row, so a new colour mode that should print in colour needs a row in
// the table above, or it comes out grey.
constexpr char const* kGreyProcessColorModel = "DeviceGray";

}  // namespace

// Adds the resource only when the ticket states a colour mode. With ColorMode::Color the model
// becomes DeviceCMYK, with another mode DeviceGray, and the policy is MustHonor in both cases.
void JDFEncoder::insertColorantControl()
{
    JDFENC_TRACE("ColorantControl params .. begin");
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    if (!misc.hasColorMode()) return;

    JDFResource control = addSharedResource(JDFStrings::elm_ColorantControl);
    ProcessColorModel const* row = lookup(kProcessColorModels, misc.getColorMode());
    control.SetAttribute(JDFStrings::atr_ProcessColorModel,
                         row != nullptr ? row->model : kGreyProcessColorModel);
    control.SetAttribute(JDFStrings::atr_SettingsPolicy, "MustHonor");
}

// Writes print modes on two levels: the ticket's own name goes on the resource itself, and the
// names of single page ranges go on partitions below it. Either level may be absent. When both
// are, no PrintCondition is added.
void JDFEncoder::insertPrintCondition()
{
    JDFENC_TRACE("PrintCondition params .. begin");
    JDFResource condition;  // null until the first print mode asks for it
    if (ticket.hasMisc()) {
        ts::UncategorizedSettings const& misc = ticket.getMisc();
        if (misc.hasMediaPrintModeName()) {
            condition = addSharedResource(JDFStrings::elm_PrintCondition);
            condition.SetAttribute(JDFStrings::atr_Name,
                                   WString(extensionName(misc.getMediaPrintModeName())));
        }
    }
    if (!ticket.hasPageProgram()) return;

    // One partition per range with a print mode of its own, in page program order.
    bool keysSet = false;
    // Declared outside the loop because the partitions of one resource share it: every
    // appendRunIndexPartition call for this PrintCondition gets the same object.
    RunIndexTexts written;
    std::vector<ts::PageRangeSettings> const& pageProgram = ticket.getPageProgram();
    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const& rangeMisc = range.getMisc();
        if (!rangeMisc.hasMediaPrintModeName()) continue;
        // Reached with a null condition when the ticket has no print mode of its own. The first
        // range that has one then creates the resource, and later ranges reuse it.
        if (condition.isNull()) condition = addSharedResource(JDFStrings::elm_PrintCondition);
        // The partition keys must be on the resource before its first partition, and need setting
        // once. Waiting until a range qualifies keeps a PrintCondition with only a ticket-wide
        // name free of keys. With three ranges of which only the second names a mode, the keys are
        // set at the second and one partition follows.
        if (!keysSet) {
            setRunIndexPartitionKeys(condition);
            keysSet = true;
        }
        JDFResource partition = appendRunIndexPartition(condition, getRunIndex(range), written);
        // A null result means there is no partition to write to. The range is skipped, and the
        // ranges after it are still handled.
        if (partition.isNull()) continue;
        partition.SetAttribute(JDFStrings::atr_Name,
                               WString(extensionName(rangeMisc.getMediaPrintModeName())));
    }
}

// ---- colour correction ----

namespace {

template <std::size_t N>
char const* adjustmentText(Adjustment const (&table)[N], int step)
{
    return lookupOrLast(table, step).text;
}

}  // namespace

void JDFEncoder::insertColorCorrectionParams()
{
    JDFENC_TRACE("ColorCorrection params .. begin");
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    bool const hasContrast = misc.hasContrast();
    bool const hasLightness = misc.hasLightness();
    bool const hasPreset = misc.hasColorPresetName();
    // Each of the three settings is enough to call for the resource. This test keeps an empty
    // ColorCorrectionParams out of the job.
    if (!hasContrast && !hasLightness && !hasPreset) return;

    JDFResource params = addSharedResource(JDFStrings::elm_ColorCorrectionParams);
    if (hasPreset) {
        // The value is read only after its presence is checked. A missing spot colour setting
        // counts as no matching and gives UsePDLValues, the same as an explicit false.
        bool const matching = misc.hasSpotColorMatching() && misc.getSpotColorMatching();
        params.SetAttribute("vyr:MappingSelection",
                            matching ? "UseLocalPrinterValues" : "UsePDLValues");
        params.SetAttribute("vyr:ColorPresetName", WString(misc.getColorPresetName()));
    }
    // A preset alone needs no operation element. When only one of the two adjustments is given,
    // the operation carries just that attribute, so the other is not forced to "0".
    if (hasLightness || hasContrast) {
        // One operation for all objects: no SourceObjects.
        KElement op = params.AppendElement(JDFStrings::elm_ColorCorrectionOp);
        if (hasLightness) {
            op.SetAttribute("AdjustLightness",
                            adjustmentText(kLightnessAdjustments, misc.getLightness()));
        }
        if (hasContrast) {
            op.SetAttribute("AdjustContrast",
                            adjustmentText(kContrastAdjustments, misc.getContrast()));
        }
    }
}

// ---- colour space conversion ----

namespace {

// Serves two cases: a source colour space without an intent setting, and an intent that has no row
// in the table.
constexpr char const* kDefaultRenderingIntent = "Perceptual";

// The settings of one source colour space (RGB or CMYK), read from the misc settings.
struct SourceColourSettings {
    // The two callers fill this struct by position in a braced list, so a field that is added or
    // moved here has to be added or moved in both lists as well.
    char const* sourceCS;
    bool sourceCsFirst;  // SourceCS before (RGB) or after (CMYK) the Operation and FileSpec
    // The callers read every value whether or not it is set, so profile, overrule and intent mean
    // something only when their own flag is true. Test the flag before using the value.
    bool hasProfile;
    std::string profile;
    bool hasOverrule;
    pq::OverruleEmbeddedProfileIntent overrule;
    bool hasIntent;
    pq::RenderingIntent intent;
};

void insertSourceProfile(JDFResource& op, bool hasProfile, bool overrule,
                         std::string const& profileName)
{
    // A profile given without a name takes any tag off the objects.
    if (hasProfile && profileName.empty()) {
        op.SetAttribute(JDFStrings::atr_Operation, "Untag");
        return;
    }
    op.SetAttribute(JDFStrings::atr_Operation, hasProfile && overrule ? "Retag" : "Tag");
    KElement fileSpec = op.AppendElement(JDFStrings::elm_FileSpec);
    fileSpec.SetAttribute("ResourceUsage", "SourceProfile");
    fileSpec.SetAttribute(JDFStrings::atr_MimeType, "application/vnd.iccprofile");
    fileSpec.SetAttribute(JDFStrings::atr_URL,
                          WString("urn:icc:" + (hasProfile ? profileName : std::string("none"))));
}

void setRenderingIntent(JDFResource& op, pq::RenderingIntent intent)
{
    RenderingIntentName const* row = lookup(kRenderingIntents, intent);
    op.SetAttribute(JDFStrings::atr_RenderingIntent,
                    row != nullptr ? row->name : kDefaultRenderingIntent);
}

// The source-profile op and, when a profile is given, the conversion op of one colour space.
void appendColorSpaceConversionOps(JDFResource& params, SourceColourSettings const& source)
{
    // A profile without an overrule setting replaces an embedded one.
    bool overrule = source.hasProfile;
    if (source.hasProfile && source.hasOverrule) {
        overrule = source.overrule == pq::OverruleEmbeddedProfileIntent::Overrule;
    }

    JDFResource profileOp(params.AppendElement(JDFStrings::elm_ColorSpaceConversionOp));
    if (source.sourceCsFirst) profileOp.SetAttribute(JDFStrings::atr_SourceCS, source.sourceCS);
    insertSourceProfile(profileOp, source.hasProfile, overrule,
                        source.hasProfile ? source.profile : std::string());
    if (!source.sourceCsFirst) profileOp.SetAttribute(JDFStrings::atr_SourceCS, source.sourceCS);

    if (!source.hasProfile) return;
    JDFResource convertOp(params.AppendElement(JDFStrings::elm_ColorSpaceConversionOp));
    convertOp.SetAttribute(JDFStrings::atr_Operation, "Convert");
    convertOp.SetAttribute(JDFStrings::atr_SourceCS, source.sourceCS);
    if (source.hasIntent) {
        setRenderingIntent(convertOp, source.intent);
    } else {
        convertOp.SetAttribute(JDFStrings::atr_RenderingIntent, kDefaultRenderingIntent);
    }
}

}  // namespace

// A preset name or a colour management type is needed to get the resource at all. A colour mapping
// group with spot colour matching is not enough by itself. The profile operations depend on the
// preset: with a management type alone, only GeneralIDs are written.
void JDFEncoder::insertColorSpaceConversionParams()
{
    JDFENC_TRACE("insertColorSpaceConversion params .. begin");
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    if (!misc.hasColorPresetName() && !misc.hasColorManagementType()) return;

    JDFResource params = addSharedResource(JDFStrings::elm_ColorSpaceConversionParams);
    if (misc.hasColorManagementType()) {
        KElement generalId = params.AppendElement(JDFStrings::elm_GeneralID);
        if (EnhancedColorRendering const* row =
                lookup(kEnhancedColorRendering, misc.getColorManagementType())) {
            setGeneralID(generalId, "vyr:EnhancedColorRendering", WString(row->idValue));
        }
        // Otherwise the GeneralID stays empty and goes with the empty elements at the end.
    }
    // The mapping group is written only while spot colour matching is present and true. With
    // matching off, the group name in the ticket has no effect.
    if (misc.hasColorMappingGroupName() && misc.hasSpotColorMatching() &&
        misc.getSpotColorMatching()) {
        KElement generalId = params.AppendElement(JDFStrings::elm_GeneralID);
        setGeneralID(generalId, "vyr:ColorMappingGroup", WString(misc.getColorMappingGroupName()));
    }
    if (misc.hasColorPresetName()) {
        // The order of these calls is the order of the elements: the RGB operations come first,
        // then the CMYK ones, each group being one or two operations.
        insertRgbColorSpaceConversionOps(params);
        insertCmykColorSpaceConversionOps(params);
    }
}

void JDFEncoder::insertRgbColorSpaceConversionOps(JDFResource& params)
{
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    appendColorSpaceConversionOps(
        params,
        {"RGB", true, misc.hasRgbProfile(), misc.getRgbProfile(), misc.hasRgbProfileOverrulePdl(),
         misc.getRgbProfileOverrulePdl(), misc.hasRgbRenderingIntent(),
         misc.getRgbRenderingIntent()});
}

void JDFEncoder::insertCmykColorSpaceConversionOps(JDFResource& params)
{
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    appendColorSpaceConversionOps(
        params,
        {"CMYK", false, misc.hasCmykProfile(), misc.getCmykProfile(),
         misc.hasCmykProfileOverrulePdl(), misc.getCmykProfileOverrulePdl(),
         misc.hasCmykRenderingIntent(), misc.getCmykRenderingIntent()});
}

// ---- trapping ----

void JDFEncoder::insertTrappingDetails()
{
    JDFENC_TRACE("Trapping .. begin");
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    // Only the presence of a preset counts: every preset is written as the standard one.
    if (!misc.hasTrappingPresetName()) return;

    JDFTrappingDetails details(addSharedResource(JDFStrings::elm_TrappingDetails));
    // The sense is inverted: slim text false makes the trapping a no-operation, true makes it
    // active. When the setting is missing, NoOp is not written at all.
    if (misc.hasSlimText()) details.SetNoOp(!misc.getSlimText());
    details.appendGeneralID(WString("vyr:Preset"), WString(JDFStrings::atr_Standard));
}

// ---- screening ----

namespace {

// A row key matches when it occurs anywhere in the halftone text (case-sensitive).
struct Containing {
    // Held by reference, not copied, so the string must outlive the lookup that uses this object.
    // insertAmHalftone keeps it in a local variable for that reason.
    std::string const& text;
};

// Lets lookup search by containment instead of equality. The row key stands on the left and the
// wrapped halftone on the right. A halftone "my_dot_125lpi_x" matches the row "dot_125lpi".
bool operator==(char const* key, Containing const& halftone)
{
    return halftone.text.find(key) != std::string::npos;
}

}  // namespace

// Decides which halftone applies to which kind of object. The general halftone is tried as an AM
// screen first; otherwise selectors are written per object kind, or a single one when the given
// names agree. The resource is added for any ticket with misc settings, even if no halftone is
// named and no selector follows.
void JDFEncoder::insertScreeningParams()
{
    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    bool const hasText = misc.hasHalftoneText();
    bool const hasGraphics = misc.hasHalftoneGraphics();
    std::string const text = hasText ? misc.getHalftoneText() : std::string();
    std::string const graphics = hasGraphics ? misc.getHalftoneGraphics() : std::string();

    JDFResource params = addSharedResource(JDFStrings::elm_ScreeningParams);
    params.SetAttribute(JDFStrings::atr_Status, "Incomplete");

    // Without a general halftone, text and line art get selectors only for the names they have,
    // and images get none.
    if (!misc.hasHalftone()) {
        if (hasText) insertScreeningFamilySelector(params, text, kTextObjects);
        if (hasGraphics) insertScreeningFamilySelector(params, graphics, kLineArtObjects);
        return;
    }

    // An AM screen serves the whole page: text and line art halftones are not used.
    std::string const halftone = misc.getHalftone();
    // True means the AM selector has been written, and adding others would divide up a screen
    // meant for the whole page. False means nothing was appended, so the family selectors can
    // start from an empty resource.
    if (insertAmHalftone(params)) return;

    if (hasGraphics && hasText) {
        // Comparing both names with graphics shows that all three are equal, and one selector
        // without SourceObjects then covers everything. With halftone and text "gradation" but
        // graphics "resolution", three selectors are written: Text, LineArt and the image kinds.
        if (halftone == graphics && text == graphics) {
            insertScreeningFamilySelector(params, halftone, nullptr);
        } else {
            insertScreeningFamilySelector(params, text, kTextObjects);
            insertScreeningFamilySelector(params, graphics, kLineArtObjects);
            insertScreeningFamilySelector(params, halftone, kImageObjects);
        }
    } else if (hasGraphics) {
        insertScreeningFamilySelector(params, graphics, kLineArtObjects);
        insertScreeningFamilySelector(params, halftone, kImageObjects);
    } else if (hasText) {
        // Line art has no name here and goes with the general halftone. Text "resolution" with
        // halftone "gradation" gives one selector for Text and one for images and line art; equal
        // names need just one for all objects.
        if (text == halftone) {
            insertScreeningFamilySelector(params, halftone, nullptr);
        } else {
            insertScreeningFamilySelector(params, text, kTextObjects);
            insertScreeningFamilySelector(params, halftone, kImageAndLineArtObjects);
        }
    } else {
        insertScreeningFamilySelector(params, halftone, nullptr);
    }
}

// Needs a ticket with misc settings and a halftone, which insertScreeningParams has checked before
// the call. For "dot_85lpi" the selector gets frequency 85 and type AM, and no spot function,
// because that row has none.
bool JDFEncoder::insertAmHalftone(JDFResource& params)
{
    std::string const halftone = ticket.getMisc().getHalftone();
    AmScreen const* row = lookup(kAmScreens, Containing{halftone});
    if (row == nullptr) return false;
    insertAmScreenSelector(params, row->frequency, row->screeningType, row->spotFunction);
    return true;
}

void JDFEncoder::insertAmScreenSelector(JDFResource& params, char const* frequency,
                                        char const* screeningType, char const* spotFunction)
{
    KElement selector = params.AppendElement(JDFStrings::elm_ScreenSelector);
    selector.SetAttribute("Frequency", frequency);
    selector.SetAttribute("ScreeningType", screeningType);
    if (spotFunction != nullptr) selector.SetAttribute("SpotFunction", spotFunction);
}

void JDFEncoder::insertScreeningFamilySelector(JDFResource& params, std::string halftoneName,
                                               char const* sourceObjects)
{
    if (halftoneName.empty()) return;
    KElement selector = params.AppendElement(JDFStrings::elm_ScreenSelector);
    if (ScreeningFamily const* row = lookup(kScreeningFamilies, halftoneName)) {
        selector.SetAttribute("ScreeningFamily", row->family);
    }
    if (sourceObjects != nullptr) selector.SetAttribute("SourceObjects", sourceObjects);
}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
