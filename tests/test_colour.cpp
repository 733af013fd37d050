// Interpreting, rendering, colorant control, print condition, colour correction, colour space
// conversion, screening and trapping resources.
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "EncoderTestSupport.h"

using namespace testsupport;

namespace {

// One ticket and the outline it gives for the resource under test ("" when there is none).
struct Case {
    // Mostly a whole JSON ticket, but the RenderingIntents test reuses the type with a bare JSON
    // value such as 0 or "Saturation" here, which it pastes into a larger ticket.
    char const* json;
    // The outlines in these tables list attributes in alphabetical order, with the vyr: ones last,
    // and indent each nested element by two more spaces. A new expectation must keep both, since
    // the text is compared as a whole. In the RenderingIntents test this holds just the intent
    // name.
    char const* expected;
};

// The outline of a resource without its ID, which depends on the resources written before it.
std::string resourceOutline(std::string const& xml, std::string const& resource)
{
    // The pattern takes the space before ID as well, so the attributes left behind stay separated
    // by single spaces: Class="Parameter" ID="#7" Status="Available" becomes Class="Parameter"
    // Status="Available". An empty outline has nothing to replace and stays empty, which lets a
    // case expect that the resource is not written.
    return std::regex_replace(outline(xml, "ResourcePool/" + resource), std::regex(" ID=\"#\\d+\""),
                              "");
}

// Takes the bare element name, such as "PrintCondition", because resourceOutline puts the pool
// path in front of it. Only that one resource is compared, so a ticket may cause other resources
// to be written without disturbing the case.
void expectResources(char const* resource, std::vector<Case> const& cases)
{
    // The callback receives each case together with the result of encoding its ticket, so the
    // tables need nothing but the ticket and the outline.
    runCases(cases, [&](Case const& c, Encoded const& e) {
        EXPECT_OUTLINE(c.expected, resourceOutline(e.xml, resource));
    });
}

// The resource's one link is an input for all processes: no CombinedProcessIndex.
void expectSharedInput(std::string const& xml, std::string const& resource)
{
    // A link element is named after its resource with "Link" added, so InterpretingParams is
    // looked up as InterpretingParamsLink in the link pool.
    std::string const link = "ResourceLinkPool/" + resource + "Link";
    // The attribute checks below make sense only for a single link, so a wrong count stops here. A
    // fatal assertion in a helper returns from the helper alone: the calling test carries on after
    // it.
    ASSERT_EQ(count(xml, link), 1u) << resource;
    EXPECT_EQ(attribute(xml, link, "Usage"), "Input") << resource;
    // An absent attribute reads as an empty string here, so this comparison is what shows that the
    // link is not tied to particular processes.
    EXPECT_EQ(attribute(xml, link, "CombinedProcessIndex"), "") << resource;
    // Both sides are read from the same document, because the ID number depends on what was
    // written earlier and can't be spelled out in the test.
    EXPECT_EQ(attribute(xml, link, "rRef"), attribute(xml, "ResourcePool/" + resource, "ID"));
}

}  // namespace

// Zoom is given in thousandths and written once for each axis: 1500 / 1000 gives "1.5 1.5", and 1
// gives "0.001 0.001". A zoom of 0 is a real value and is written as "0 0", while a ticket without
// zoom has no Scaling at all. The line width setting may be a name or a number: 1 gives Light and
// 2 gives Normal, but 3 gives no attribute. The resource itself is written even for an empty
// ticket.
TEST(InterpretingParams, ScalingFromZoomAndMinimumLineWidth)
{
    expectResources(
        "InterpretingParams",
        {
            {"{}", "InterpretingParams Class=\"Parameter\" Status=\"Available\"\n"},
            {R"({"misc": {}})", "InterpretingParams Class=\"Parameter\" Status=\"Available\"\n"},
            {R"({"misc": {"zoom": 1000}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"1 1\" Status=\"Available\"\n"},
            {R"({"misc": {"zoom": 1500}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"1.5 1.5\" Status=\"Available\"\n"},
            {R"({"misc": {"zoom": 250}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"0.25 0.25\" Status=\"Available\"\n"},
            {R"({"misc": {"zoom": 1}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"0.001 0.001\" Status=\"Available\"\n"},
            {R"({"misc": {"zoom": 0}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"0 0\" Status=\"Available\"\n"},
            {R"({"misc": {"minLineWidth": "Off"}})",
             "InterpretingParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:MinLineWidthAdjustment=\"Off\"\n"},
            {R"({"misc": {"minLineWidth": 1}})",
             "InterpretingParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:MinLineWidthAdjustment=\"Light\"\n"},
            {R"({"misc": {"zoom": 750, "minLineWidth": 2}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"0.75 0.75\" Status=\"Available\" "
             "vyr:MinLineWidthAdjustment=\"Normal\"\n"},
            {R"({"misc": {"zoom": 2000, "minLineWidth": 3}})",
             "InterpretingParams Class=\"Parameter\" Scaling=\"2 2\" Status=\"Available\"\n"},
        });

    // A negative line width is reported, and exactly once, so the encoder must not repeat the
    // message for one setting.
    Encoded unsupported = encodeJson(R"({"misc": {"minLineWidth": -1}})");
    EXPECT_EQ(countTrace(unsupported, "Unsupported minimum line width value"), 1u);
    // The counterpart to the case above: a value that maps to a name must not be reported. The
    // same document then serves for the link check.
    Encoded supported = encodeJson(R"({"misc": {"minLineWidth": 2}})");
    EXPECT_FALSE(hasTrace(supported, "Unsupported minimum line width value"));
    expectSharedInput(supported.xml, "InterpretingParams");
}

// The two resolutions are useful only as a pair and are written with the width first, which the
// 1200 by 600 case pins down since equal numbers would hide a swap. Image smoothing has three
// states: true gives AntiAlias, false gives None, and leaving it out gives no AntiAliasing
// attribute. It can create the ObjectResolution element by itself. Fattening sits on the root
// instead, and a number outside its table, such as 2, leaves the attribute out.
TEST(RenderingParams, FatteningResolutionAndAntiAliasing)
{
    expectResources(
        "RenderingParams",
        {
            {"{}", "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"},
            {R"({"misc": {"widthResolution": 600, "heightResolution": 600}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ObjectResolution Resolution=\"600 600\"\n"},
            {R"({"misc": {"widthResolution": 1200, "heightResolution": 600,
                          "imageSmoothing": true}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ObjectResolution AntiAliasing=\"AntiAlias\" Resolution=\"1200 600\"\n"},
            {R"({"misc": {"widthResolution": 600, "heightResolution": 300,
                          "imageSmoothing": false}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ObjectResolution AntiAliasing=\"None\" Resolution=\"600 300\"\n"},
            // One resolution alone is dropped.
            {R"({"misc": {"widthResolution": 600}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"},
            {R"({"misc": {"heightResolution": 600}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"},
            // Smoothing without both resolutions keeps its choice on an ObjectResolution of its own.
            {R"({"misc": {"widthResolution": 600, "imageSmoothing": false}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ObjectResolution AntiAliasing=\"None\"\n"},
            {R"({"misc": {"imageSmoothing": true}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ObjectResolution AntiAliasing=\"AntiAlias\"\n"},
            // 0 is the "On" value.
            {R"({"misc": {"fatteningEnable": 0}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:LineTextFatteningAdjustment=\"On\"\n"},
            {R"({"misc": {"fatteningEnable": "Off", "widthResolution": 300,
                          "heightResolution": 300}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:LineTextFatteningAdjustment=\"Off\"\n"
             "  ObjectResolution Resolution=\"300 300\"\n"},
            {R"({"misc": {"fatteningEnable": 2}})",
             "RenderingParams Class=\"Parameter\" Status=\"Available\"\n"},
        });

    // Combines smoothing without resolutions with a fattening number outside the table, two inputs
    // that are handled quietly rather than reported.
    Encoded smoothingOnly = encodeJson(R"({"misc": {"imageSmoothing": true, "fatteningEnable": 7}})");
    EXPECT_EQ(countTrace(smoothingOnly, "rendering params .. begin"), 1u);
    // Nothing traced beyond the opening message.
    EXPECT_EQ(smoothingOnly.traces, encodeJson(R"({"misc": {}})").traces);
    // With the settings above the resource still exists, so its link can be checked on the same
    // document.
    expectSharedInput(smoothingOnly.xml, "RenderingParams");
}

// Without a colorMode no resource is written, even when misc holds other settings. "Color" is the
// one value in this table that gives DeviceCMYK. The numbers 1, 5 and -1 all give DeviceGray, so
// an unknown number ends up as grey and not as an omitted resource. SettingsPolicy is the same in
// both outcomes.
TEST(ColorantControl, ColourOrGreyMustBeHonoured)
{
    expectResources(
        "ColorantControl",
        {
            {"{}", ""},
            {R"({"misc": {"mediaPrintModeName": "Glossy"}})", ""},
            {R"({"misc": {"colorMode": "Color"}})",
             "ColorantControl Class=\"Parameter\" ProcessColorModel=\"DeviceCMYK\" "
             "SettingsPolicy=\"MustHonor\" Status=\"Available\"\n"},
            {R"({"misc": {"colorMode": 1}})",
             "ColorantControl Class=\"Parameter\" ProcessColorModel=\"DeviceGray\" "
             "SettingsPolicy=\"MustHonor\" Status=\"Available\"\n"},
            {R"({"misc": {"colorMode": 5}})",
             "ColorantControl Class=\"Parameter\" ProcessColorModel=\"DeviceGray\" "
             "SettingsPolicy=\"MustHonor\" Status=\"Available\"\n"},
            {R"({"misc": {"colorMode": -1}})",
             "ColorantControl Class=\"Parameter\" ProcessColorModel=\"DeviceGray\" "
             "SettingsPolicy=\"MustHonor\" Status=\"Available\"\n"},
        });

    // Uses the number 0 where the table uses the name "Color", and looks at the trace and the link
    // instead of the outline.
    Encoded e = encodeJson(R"({"misc": {"colorMode": 0}})");
    EXPECT_EQ(countTrace(e, "ColorantControl params .. begin"), 1u);
    expectSharedInput(e.xml, "ColorantControl");
    // The opening message is traced before it is known whether there is anything to write: an
    // empty ticket gives the message but, as the first case shows, no ColorantControl.
    EXPECT_EQ(countTrace(encodeJson("{}"), "ColorantControl params .. begin"), 1u);
}

// The job's print mode names the root element, and each page range with a print mode of its own
// adds a nested PrintCondition keyed by RunIndex. PartIDKeys appears only when there is at least
// one such partition. Either source is enough to create the resource. The run index follows the
// fields that are present: both give "4 ~ 7", one alone gives just its number, neither gives an
// empty value. An end of -1 is copied as it is, giving "10 ~ -1".
TEST(PrintCondition, JobPrintModeAndOnePartitionPerRangeInPageProgramOrder)
{
    expectResources(
        "PrintCondition",
        {
            {"{}", ""},
            {R"({"misc": {"colorMode": 0},
                 "pageProgram": [{"pageRangeStart": 0, "pageRangeEnd": 3, "misc": {}}]})",
             ""},
            {R"({"misc": {"mediaPrintModeName": "Glossy"}})",
             "PrintCondition Class=\"Parameter\" Name=\"vyr:Glossy\" Status=\"Available\"\n"},
            // An empty name still gives the bare prefix.
            {R"({"misc": {"mediaPrintModeName": ""}})",
             "PrintCondition Class=\"Parameter\" Name=\"vyr:\" Status=\"Available\"\n"},
            // Only the second range has a print mode: the root has no Name of its own.
            {R"({"pageProgram": [
                    {"pageRangeStart": 0, "pageRangeEnd": 3},
                    {"pageRangeStart": 4, "pageRangeEnd": 7, "misc": {"mediaPrintModeName": "Matte"}},
                    {"pageRangeStart": 8, "pageRangeEnd": 9, "misc": {"coverSubset": 3}}]})",
             "PrintCondition Class=\"Parameter\" PartIDKeys=\"RunIndex\" Status=\"Available\"\n"
             "  PrintCondition Name=\"vyr:Matte\" RunIndex=\"4 ~ 7\"\n"},
            // Job and ranges, in page program order, with every form of run index.
            {R"({"misc": {"mediaPrintModeName": "Plain"},
                 "pageProgram": [
                    {"pageRangeStart": 10, "pageRangeEnd": -1, "misc": {"mediaPrintModeName": "Z"}},
                    {"pageRangeStart": 0, "pageRangeEnd": 0, "misc": {"mediaPrintModeName": "A"}},
                    {"pageRangeStart": 5, "misc": {"mediaPrintModeName": "Start only"}},
                    {"pageRangeEnd": 6, "misc": {"mediaPrintModeName": "End only"}},
                    {"misc": {"mediaPrintModeName": "No pages"}}]})",
             "PrintCondition Class=\"Parameter\" Name=\"vyr:Plain\" PartIDKeys=\"RunIndex\" "
             "Status=\"Available\"\n"
             "  PrintCondition Name=\"vyr:Z\" RunIndex=\"10 ~ -1\"\n"
             "  PrintCondition Name=\"vyr:A\" RunIndex=\"0 ~ 0\"\n"
             "  PrintCondition Name=\"vyr:Start only\" RunIndex=\"5\"\n"
             "  PrintCondition Name=\"vyr:End only\" RunIndex=\"6\"\n"
             "  PrintCondition Name=\"vyr:No pages\" RunIndex=\"\"\n"},
            // Ranges of the same pages (none, here) could not be told apart: the first keeps them.
            {R"({"pageProgram": [{"misc": {"mediaPrintModeName": "A"}},
                                 {"misc": {"mediaPrintModeName": "B"}},
                                 {"pageRangeStart": 2, "pageRangeEnd": 3,
                                  "misc": {"mediaPrintModeName": "C"}},
                                 {"pageRangeStart": 2, "pageRangeEnd": 3,
                                  "misc": {"mediaPrintModeName": "D"}}]})",
             "PrintCondition Class=\"Parameter\" PartIDKeys=\"RunIndex\" Status=\"Available\"\n"
             "  PrintCondition Name=\"vyr:A\" RunIndex=\"\"\n"
             "  PrintCondition Name=\"vyr:C\" RunIndex=\"2 ~ 3\"\n"},
            // Ranges without a print mode of their own leave the job's condition unpartitioned.
            {R"({"misc": {"mediaPrintModeName": "Glossy"},
                 "pageProgram": [{"pageRangeStart": 0, "pageRangeEnd": 1, "misc": {"colorMode": 0}},
                                 {"pageRangeStart": 2, "pageRangeEnd": 3}]})",
             "PrintCondition Class=\"Parameter\" Name=\"vyr:Glossy\" Status=\"Available\"\n"},
        });

    // Here the print mode comes from a page range alone, with no job settings, and the resource
    // must still be traced once and linked like one made from the job. The link refers to the root
    // element, not to the partition.
    Encoded e = encodeJson(
        R"({"pageProgram": [{"pageRangeStart": 1, "misc": {"mediaPrintModeName": "M"}}]})");
    EXPECT_EQ(countTrace(e, "PrintCondition params .. begin"), 1u);
    expectSharedInput(e.xml, "PrintCondition");
}

// Builds a ticket and its expected outline side by side, so both loops of the encoder's work, over
// ranges and over partitions, are covered at a size where reordering or dropped entries would
// show. Every range has its own pages, so none of them is discarded as a duplicate.
TEST(PrintCondition, ManyRangesKeepTheirOrder)
{
    // Stays open until the loop has added its ranges; the closing brackets are appended after it.
    std::string ticket = R"({"pageProgram": [)";
    std::string expected = "PrintCondition Class=\"Parameter\" PartIDKeys=\"RunIndex\" "
                           "Status=\"Available\"\n";
    // Of these 400 ranges, the 133 with i % 3 == 1 have no print mode, which leaves 267 partitions
    // to be written.
    int const ranges = 400;
    for (int i = 0; i < ranges; ++i) {
        // The comma goes in front of a range, not after it. The continue below leaves the loop
        // body early, so a comma written at the end would be skipped for those ranges and the JSON
        // would break.
        if (i != 0) ticket += ",";
        // Each range covers two pages that follow on from the range before: i = 0 gives 0 to 1, i
        // = 1 gives 2 to 3, i = 2 gives 4 to 5.
        std::string const first = std::to_string(2 * i);
        std::string const last = std::to_string(2 * i + 1);
        // These ranges go into the ticket but not into the expected text. They put gaps between
        // the partitions: with i = 1 left out, "0 ~ 1" is followed directly by "4 ~ 5".
        if (i % 3 == 1) {
            ticket += "{\"pageRangeStart\": " + first + ", \"pageRangeEnd\": " + last + "}";
            continue;
        }
        ticket += "{\"pageRangeStart\": " + first + ", \"pageRangeEnd\": " + last +
                  ", \"misc\": {\"mediaPrintModeName\": \"m" + std::to_string(i) + "\"}}";
        // Must use the same name and page numbers as the ticket text just above. For i = 2 the
        // line reads Name="vyr:m2" RunIndex="4 ~ 5".
        expected += "  PrintCondition Name=\"vyr:m" + std::to_string(i) + "\" RunIndex=\"" + first +
                    " ~ " + last + "\"\n";
    }
    ticket += "]}";
    Encoded e = encodeJson(ticket);
    // Stops here on a failed encode, so that the failure isn't buried under a comparison of
    // hundreds of lines.
    ASSERT_TRUE(e.ok);
    EXPECT_OUTLINE(expected, resourceOutline(e.xml, "PrintCondition"));
}

// A preset, a lightness or a contrast each creates the resource; spot colour matching and colour
// mode alone do not. The preset puts two attributes on the root, and spot matching only decides
// the second: true gives UseLocalPrinterValues, while false or no setting gives UsePDLValues. Even
// an empty preset name counts as given. Lightness and contrast share one nested element, which
// holds just those that are set, and a value of 0 is set.
TEST(ColorCorrectionParams, PresetSpotMatchingLightnessAndContrast)
{
    expectResources(
        "ColorCorrectionParams",
        {
            {"{}", ""},
            {R"({"misc": {"spotColorMatching": true, "colorMode": 0}})", ""},
            {R"({"misc": {"colorPresetName": "Vivid"}})",
             "ColorCorrectionParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:ColorPresetName=\"Vivid\" vyr:MappingSelection=\"UsePDLValues\"\n"},
            {R"({"misc": {"colorPresetName": "Vivid", "spotColorMatching": true}})",
             "ColorCorrectionParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:ColorPresetName=\"Vivid\" vyr:MappingSelection=\"UseLocalPrinterValues\"\n"},
            {R"({"misc": {"colorPresetName": "", "spotColorMatching": false}})",
             "ColorCorrectionParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:ColorPresetName=\"\" vyr:MappingSelection=\"UsePDLValues\"\n"},
            {R"({"misc": {"lightness": -3}})",
             "ColorCorrectionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ColorCorrectionOp AdjustLightness=\"-30\"\n"},
            {R"({"misc": {"contrast": 0}})",
             "ColorCorrectionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ColorCorrectionOp AdjustContrast=\"0\"\n"},
            {R"({"misc": {"lightness": 1, "contrast": 2, "colorPresetName": "P",
                          "spotColorMatching": true}})",
             "ColorCorrectionParams Class=\"Parameter\" Status=\"Available\" "
             "vyr:ColorPresetName=\"P\" vyr:MappingSelection=\"UseLocalPrinterValues\"\n"
             "  ColorCorrectionOp AdjustContrast=\"20\" AdjustLightness=\"10\"\n"},
        });

    // One number tried for both settings at once, with the text expected for each. The two tables
    // cover different ranges, so the same number can be inside one and outside the other.
    struct Step {
        int step;
        char const* lightness;
        char const* contrast;
    };
    // Values outside each table fall back to its last row.
    Step const steps[] = {{-4, "30", "40"}, {-3, "-30", "40"}, {-2, "-20", "40"},
                          {-1, "-10", "40"}, {0, "0", "0"},    {1, "10", "10"},
                          {2, "20", "20"},   {3, "30", "30"},  {4, "30", "40"},
                          {9, "30", "40"}};
    // The expected values are ten times the step while it is inside a table: lightness covers -3
    // to 3 and contrast 0 to 4. Outside, the last row wins whatever the sign, so a step of -4
    // gives lightness "30" and not "-30", and a step of -1 gives lightness "-10" but contrast
    // "40".
    for (Step const& s : steps) {
        SCOPED_TRACE(s.step);
        std::string const n = std::to_string(s.step);
        // For a step of -4 the pieces join to {"misc": {"lightness": -4, "contrast": -4}}.
        Encoded e = encodeJson(R"({"misc": {"lightness": )" + n + R"(, "contrast": )" + n + "}}");
        ASSERT_TRUE(e.ok);
        std::string const op = "ResourcePool/ColorCorrectionParams/ColorCorrectionOp";
        EXPECT_EQ(attribute(e.xml, op, "AdjustLightness"), s.lightness);
        EXPECT_EQ(attribute(e.xml, op, "AdjustContrast"), s.contrast);
    }

    // Contrast alone is enough to have the resource written, so no preset is needed to check its
    // link.
    Encoded e = encodeJson(R"({"misc": {"contrast": 1}})");
    EXPECT_EQ(countTrace(e, "ColorCorrection params .. begin"), 1u);
    expectSharedInput(e.xml, "ColorCorrectionParams");
}

// A preset name or a colour management type creates the resource, and they fill it differently.
// The type gives the rendering GeneralID: 1 or "Standard" is Off, 2 is On. The preset gives the
// conversion operations, one source-profile operation for each colour space plus a Convert where a
// profile is set. The mapping group adds its GeneralID only beside one of those two triggers. A
// resource may also end up with no children, as with type 3 alone.
TEST(ColorSpaceConversionParams, GeneralIDsAndOpsInOrder)
{
    expectResources(
        "ColorSpaceConversionParams",
        {
            {"{}", ""},
            // Profiles without a preset or a colour management type write nothing.
            {R"({"misc": {"rgbProfile": "sRGB", "cmykProfile": "Coated"}})", ""},
            {R"({"misc": {"colorManagementType": 2}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:EnhancedColorRendering\" IDValue=\"On\"\n"},
            {R"({"misc": {"colorManagementType": "Standard"}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:EnhancedColorRendering\" IDValue=\"Off\"\n"},
            // An unmapped type leaves an empty GeneralID, erased with the other empty elements.
            {R"({"misc": {"colorManagementType": 3}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"},
            // The mapping group needs spot colour matching on.
            {R"({"misc": {"colorManagementType": 1, "colorMappingGroupName": "Brand"}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:EnhancedColorRendering\" IDValue=\"Off\"\n"},
            {R"({"misc": {"colorManagementType": 1, "colorMappingGroupName": "Brand",
                          "spotColorMatching": false}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:EnhancedColorRendering\" IDValue=\"Off\"\n"},
            {R"({"misc": {"colorManagementType": 4, "colorMappingGroupName": "Brand",
                          "spotColorMatching": true}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:ColorMappingGroup\" IDValue=\"Brand\"\n"},
            // A preset without profiles: both colour spaces tagged with no profile.
            {R"({"misc": {"colorPresetName": "P"}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  ColorSpaceConversionOp Operation=\"Tag\" SourceCS=\"RGB\"\n"
             "    FileSpec MimeType=\"application/vnd.iccprofile\" ResourceUsage=\"SourceProfile\" "
             "URL=\"urn:icc:none\"\n"
             "  ColorSpaceConversionOp Operation=\"Tag\" SourceCS=\"CMYK\"\n"
             "    FileSpec MimeType=\"application/vnd.iccprofile\" ResourceUsage=\"SourceProfile\" "
             "URL=\"urn:icc:none\"\n"},
            // Everything given: the GeneralIDs, then RGB and CMYK, each source profile before
            // its conversion.
            {R"({"misc": {"colorPresetName": "P", "colorManagementType": 2,
                          "colorMappingGroupName": "Brand", "spotColorMatching": true,
                          "rgbProfile": "sRGB", "rgbProfileOverrulePdl": 1,
                          "rgbRenderingIntent": "Saturation",
                          "cmykProfile": "Coated", "cmykProfileOverrulePdl": "Overrule",
                          "cmykRenderingIntent": 1}})",
             "ColorSpaceConversionParams Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:EnhancedColorRendering\" IDValue=\"On\"\n"
             "  GeneralID IDUsage=\"vyr:ColorMappingGroup\" IDValue=\"Brand\"\n"
             "  ColorSpaceConversionOp Operation=\"Tag\" SourceCS=\"RGB\"\n"
             "    FileSpec MimeType=\"application/vnd.iccprofile\" ResourceUsage=\"SourceProfile\" "
             "URL=\"urn:icc:sRGB\"\n"
             "  ColorSpaceConversionOp Operation=\"Convert\" RenderingIntent=\"Saturation\" "
             "SourceCS=\"RGB\"\n"
             "  ColorSpaceConversionOp Operation=\"Retag\" SourceCS=\"CMYK\"\n"
             "    FileSpec MimeType=\"application/vnd.iccprofile\" ResourceUsage=\"SourceProfile\" "
             "URL=\"urn:icc:Coated\"\n"
             "  ColorSpaceConversionOp Operation=\"Convert\" RenderingIntent=\"RelativeColorimetric\" "
             "SourceCS=\"CMYK\"\n"},
        });

    // The preset is the trigger here. Note that this message begins with "insert", unlike those of
    // the neighbouring resources.
    Encoded e = encodeJson(R"({"misc": {"colorPresetName": "P"}})");
    EXPECT_EQ(countTrace(e, "insertColorSpaceConversion params .. begin"), 1u);
    expectSharedInput(e.xml, "ColorSpaceConversionParams");
}

// Runs one table of profile settings against each colour space in turn, leaving the other space
// without settings. This checks that RGB and CMYK follow the same rules and that settings of one
// do not leak into the other.
TEST(ColorSpaceConversionParams, SourceProfileTableForBothColourSpaces)
{
    struct Profile {
        // The keys start with "Profile" and get their prefix in the loop, so one row serves both
        // spaces. An empty text means that the space has no settings at all.
        char const* settings;  // profile settings, without the colour space prefix
        // Decided by the profile and the overrule setting together. With a named profile, 2 or no
        // setting gives Retag, and the other numbers tried, 0, 1 and 3, give Tag.
        char const* operation;
        char const* url;       // "" for no FileSpec
        // Whether a Convert operation follows. It depends on the profile key being present, even
        // with an empty name, and not on the overrule setting.
        bool converted;
    };
    Profile const profiles[] = {
        {"", "Tag", "urn:icc:none", false},
        // A profile without an overrule setting overrules.
        {R"("Profile": "P")", "Retag", "urn:icc:P", true},
        {R"("Profile": "P", "ProfileOverrulePdl": 2)", "Retag", "urn:icc:P", true},
        {R"("Profile": "P", "ProfileOverrulePdl": 1)", "Tag", "urn:icc:P", true},
        {R"("Profile": "P", "ProfileOverrulePdl": 0)", "Tag", "urn:icc:P", true},
        {R"("Profile": "P", "ProfileOverrulePdl": 3)", "Tag", "urn:icc:P", true},
        // A profile with an empty name takes the tags off, and still converts.
        {R"("Profile": "")", "Untag", "", true},
        {R"("Profile": "", "ProfileOverrulePdl": 1)", "Untag", "", true},
        // An overrule setting without a profile changes nothing.
        {R"("ProfileOverrulePdl": 2)", "Tag", "urn:icc:none", false},
    };
    struct Space {
        char const* prefix;
        char const* sourceCS;
        int op;  // position of its source-profile op among the ops
    };
    Space const spaces[] = {{"rgb", "RGB", 0}, {"cmyk", "CMYK", 1}};
    for (Space const& space : spaces) {
        for (Profile const& profile : profiles) {
            std::string settings = profile.settings;
            // The row without settings must add nothing: a comma with no member after it would
            // make the ticket invalid JSON.
            if (!settings.empty()) {
                // Matches only a quote followed by Profile, so both keys are renamed and the value
                // "P" is left alone. For cmyk, "Profile": "P", "ProfileOverrulePdl": 2 becomes
                // "cmykProfile": "P", "cmykProfileOverrulePdl": 2. The $1 puts back the captured
                // "rofile".
                settings = std::regex_replace(settings, std::regex("\"P(rofile)"),
                                              std::string("\"") + space.prefix + "P$1");
                settings = ", " + settings;
            }
            // The preset is in every ticket because the operations are not written without one.
            // Its value plays no part in the expected text.
            std::string const ticket = R"({"misc": {"colorPresetName": "x")" + settings + "}}";
            SCOPED_TRACE(ticket);
            Encoded e = encodeJson(ticket);
            ASSERT_TRUE(e.ok);
            std::string const ops = "ResourcePool/ColorSpaceConversionParams/ColorSpaceConversionOp";
            // The path selects the operations themselves, so they stand at the left margin and a
            // FileSpec is indented by two spaces, not by four as in the outline of the whole
            // resource.
            std::string const all = outline(e.xml, ops);
            // The other colour space has no profile: one op; this one has one or two.
            ASSERT_EQ(count(e.xml, ops), profile.converted ? 3u : 2u);
            // Collects the lines for this colour space as one block: the source-profile operation,
            // its FileSpec if there is one, then the conversion. The space row supplies SourceCS
            // and the profile row the rest.
            std::string expected = std::string("ColorSpaceConversionOp Operation=\"") +
                                   profile.operation + "\" SourceCS=\"" + space.sourceCS + "\"\n";
            // Untag names no profile, so its operation has no FileSpec line beneath it.
            if (*profile.url != '\0') {
                expected += "  FileSpec MimeType=\"application/vnd.iccprofile\" "
                            "ResourceUsage=\"SourceProfile\" URL=\"" +
                            std::string(profile.url) + "\"\n";
            }
            // No rendering intent is given in these tickets, so the conversion is expected with
            // Perceptual.
            if (profile.converted) {
                expected += std::string("ColorSpaceConversionOp Operation=\"Convert\" "
                                        "RenderingIntent=\"Perceptual\" SourceCS=\"") +
                            space.sourceCS + "\"\n";
            }
            // Looks for the block as one piece of text, so its lines must follow each other
            // directly and in this order. The count above covers what a text search can't see,
            // such as an extra conversion after an operation that should stand alone.
            EXPECT_NE(all.find(expected), std::string::npos) << all;
        }
    }
}

// Each value is given as the intent of both colour spaces in one ticket, and both must come out
// the same. Names and numbers are accepted, and the numbers outside the table that are tried here,
// 7 and -1, give Perceptual. Both profiles are set because an intent is written only on a Convert
// operation, which needs a profile.
TEST(ColorSpaceConversionParams, RenderingIntents)
{
    Case const intents[] = {
        {"0", "Perceptual"},
        {"1", "RelativeColorimetric"},
        {"\"Saturation\"", "Saturation"},
        {"3", "AbsoluteColorimetric"},
        {"7", "Perceptual"},
        {"-1", "Perceptual"},
    };
    for (Case const& intent : intents) {
        SCOPED_TRACE(intent.json);
        // The value is pasted in unquoted, so a name has to bring its own quotes, as "Saturation"
        // does in the table.
        std::string const value = intent.json;
        Encoded e = encodeJson(R"({"misc": {"colorPresetName": "x", "rgbProfile": "R",
                                            "cmykProfile": "C", "rgbRenderingIntent": )" +
                               value + R"(, "cmykRenderingIntent": )" + value + "}}");
        ASSERT_TRUE(e.ok);
        std::string const expected = std::string("RenderingIntent=\"") + intent.expected + "\"";
        std::string const all =
            outline(e.xml, "ResourcePool/ColorSpaceConversionParams/ColorSpaceConversionOp");
        // Relies on the alphabetical attribute order, with RenderingIntent between Operation and
        // SourceCS. The expression needs a name of its own, since the iterators below refer to it
        // while they run and can't be built from a temporary.
        std::regex const convert("Operation=\"Convert\" " + expected + " SourceCS=\"(RGB|CMYK)\"");
        // A default-made iterator marks the end, so the distance is the number of matches: two,
        // one conversion for each colour space.
        EXPECT_EQ(std::distance(std::sregex_iterator(all.begin(), all.end(), convert),
                                std::sregex_iterator()),
                  2)
            << all;
    }
}

// Sends one awkward name through every setting that ends up as free text in these resources, and
// compares what is read back with the original. It covers quotes, angle brackets, an ampersand,
// apostrophes and characters beyond ASCII.
TEST(ColorSpaceConversionParams, TicketTextsReadBackExactly)
{
    // Markup characters in names reach the document escaped and read back unchanged.
    std::string const name = R"(ISO "Coated" <v2> & 'fogra' 39L – Ü)";
    // The same text as it must appear inside a JSON string: the double quotes get a backslash and
    // the rest stays as it is. The two literals must be changed together.
    std::string const json = R"(ISO \"Coated\" <v2> & 'fogra' 39L – Ü)";
    // Fills six places with the name by replacing each @. In the replacement text only $ has a
    // special meaning, so the & and the backslashes are copied as they are; a $ in the name would
    // have to be doubled. Spot colour matching is on because the mapping group is not written
    // without it.
    std::string const ticket = std::regex_replace(
        R"({"misc": {"colorPresetName": "@", "cmykProfile": "@", "rgbProfile": "@",
                     "colorMappingGroupName": "@", "spotColorMatching": true,
                     "mediaPrintModeName": "@"},
            "pageProgram": [{"pageRangeStart": 1, "misc": {"mediaPrintModeName": "@"}}]})",
        std::regex("@"), json);
    Encoded e = encodeJson(ticket);
    ASSERT_TRUE(e.ok);
    std::string const conversion = "ResourcePool/ColorSpaceConversionParams/";
    // The profile name follows the fixed urn:icc: prefix and is not percent-encoded: spaces and
    // quotes are expected exactly as in the name.
    std::string const fileSpec = "FileSpec MimeType=\"application/vnd.iccprofile\" "
                                 "ResourceUsage=\"SourceProfile\" URL=\"urn:icc:" + name + "\"\n";
    // RGB and CMYK use the same profile name here, so their two FileSpec elements are identical
    // and the line is expected twice.
    EXPECT_OUTLINE(fileSpec + fileSpec,
                   outline(e.xml, conversion + "ColorSpaceConversionOp/FileSpec"));
    // The ticket has no colour management type, so the mapping group is the only GeneralID and
    // there is no other one to pick up by mistake.
    EXPECT_EQ(attribute(e.xml, conversion + "GeneralID", "IDValue"), name);
    EXPECT_EQ(attribute(e.xml, "ResourcePool/ColorCorrectionParams", "vyr:ColorPresetName"), name);
    EXPECT_EQ(attribute(e.xml, "ResourcePool/PrintCondition", "Name"), "vyr:" + name);
    // The partition made from the page range gets the same prefix and the same treatment as the
    // job's own name on the root.
    EXPECT_EQ(attribute(e.xml, "ResourcePool/PrintCondition/PrintCondition", "Name"), "vyr:" + name);
}

// A halftone name is searched for known screen names anywhere inside it, so
// "screen-dot_85lpi-fine" still gives a frequency of 85. Only the 200 and 125 rows seen here add a
// SpotFunction; 85, 106, 141 and 180 give a frequency alone. Any misc object creates the resource,
// even an empty one or one with an unknown halftone, and its Status is Incomplete where the other
// resources here have Available.
TEST(ScreeningParams, AmScreensByNameWithinTheHalftone)
{
    expectResources(
        "ScreeningParams",
        {
            {"{}", ""},
            {R"({"misc": {}})", "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"},
            // An AM screen serves the whole page: the text halftone is not used.
            {R"({"misc": {"halftone": "dot_200lpi", "halftoneText": "gradation"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"200\" ScreeningType=\"AM\" SpotFunction=\"SimpleDot\"\n"},
            {R"({"misc": {"halftone": "line_200lpi", "halftoneText": "x", "halftoneGraphics": "y"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"200\" ScreeningType=\"AM\" SpotFunction=\"Line\"\n"},
            {R"({"misc": {"halftone": "dot_125lpi"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"125\" ScreeningType=\"AM\" SpotFunction=\"SimpleDot\"\n"},
            {R"({"misc": {"halftone": "screen-dot_85lpi-fine"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"85\" ScreeningType=\"AM\"\n"},
            {R"({"misc": {"halftone": "dot_106lpi"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"106\" ScreeningType=\"AM\"\n"},
            {R"({"misc": {"halftone": "dot_141lpi"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"141\" ScreeningType=\"AM\"\n"},
            {R"({"misc": {"halftone": "dot_180lpi"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"180\" ScreeningType=\"AM\"\n"},
            // Rows are tried in table order, not by position in the text.
            {R"({"misc": {"halftone": "dot_180lpi+dot_125lpi"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"
             "  ScreenSelector Frequency=\"125\" ScreeningType=\"AM\" SpotFunction=\"SimpleDot\"\n"},
            // Case counts: no AM row, no family.
            {R"({"misc": {"halftone": "DOT_200LPI"}})",
             "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n"},
        });
}

// Covers halftones that are not AM screens. Up to three selectors are written in a fixed order:
// text, line art, then images with the job's halftone. They merge into one selector without
// SourceObjects when the job halftone stands alone, or when the text halftone equals it and the
// graphics halftone is either absent or equal too. Any difference splits them, even where two of
// the three families agree.
TEST(ScreeningParams, FamilySelectorsByObjectType)
{
    std::string const images = "ImagePhotographic ImageScreenShot SmoothShades";
    // Used when no graphics halftone is given: line art then falls to the job's halftone, so
    // LineArt joins the image types in its list.
    std::string const imagesAndLineArt = "ImagePhotographic ImageScreenShot LineArt SmoothShades";
    // The root line is the same for all the cases, so each row holds only its selectors. A row
    // with an empty text expects the resource without children.
    std::string const head = "ScreeningParams Class=\"Parameter\" Status=\"Incomplete\"\n";
    struct FamilyCase {
        // The members of misc without the surrounding braces, which are added in the loop.
        char const* misc;
        std::string selectors;
    };
    FamilyCase const cases[] = {
        {R"("halftone": "gradation")", "  ScreenSelector ScreeningFamily=\"Gradation\"\n"},
        {R"("halftone": "error_diffusion")", "  ScreenSelector ScreeningFamily=\"ErrorDiffusion\"\n"},
        // Whole-name equality only.
        {R"("halftone": "resolution2")", ""},
        {R"("halftone": "Resolution")", ""},
        {R"("halftone": "")", ""},
        {R"("halftone": "gradation", "halftoneText": "error_diffusion")",
         "  ScreenSelector ScreeningFamily=\"ErrorDiffusion\" SourceObjects=\"Text\"\n"
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"" + imagesAndLineArt +
             "\"\n"},
        {R"("halftone": "gradation", "halftoneText": "gradation")",
         "  ScreenSelector ScreeningFamily=\"Gradation\"\n"},
        {R"("halftone": "resolution", "halftoneText": "resolution", "halftoneGraphics": "resolution")",
         "  ScreenSelector ScreeningFamily=\"Resolution\"\n"},
        // The one-selector shortcut needs the text halftone as well.
        {R"("halftone": "resolution", "halftoneGraphics": "resolution")",
         "  ScreenSelector ScreeningFamily=\"Resolution\" SourceObjects=\"LineArt\"\n"
         "  ScreenSelector ScreeningFamily=\"Resolution\" SourceObjects=\"" + images + "\"\n"},
        {R"("halftone": "gradation", "halftoneText": "gradation", "halftoneGraphics": "resolution")",
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"Text\"\n"
         "  ScreenSelector ScreeningFamily=\"Resolution\" SourceObjects=\"LineArt\"\n"
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"" + images + "\"\n"},
        {R"("halftone": "resolution", "halftoneText": "gradation", "halftoneGraphics": "resolution")",
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"Text\"\n"
         "  ScreenSelector ScreeningFamily=\"Resolution\" SourceObjects=\"LineArt\"\n"
         "  ScreenSelector ScreeningFamily=\"Resolution\" SourceObjects=\"" + images + "\"\n"},
        // Names outside the family table keep their selector, without ScreeningFamily; text and
        // line art names are never taken as AM screens.
        {R"("halftone": "stochastic", "halftoneText": "dot_200lpi")",
         "  ScreenSelector SourceObjects=\"Text\"\n"
         "  ScreenSelector SourceObjects=\"" + imagesAndLineArt + "\"\n"},
        // An empty name gives no selector.
        {R"("halftone": "gradation", "halftoneText": "", "halftoneGraphics": "error_diffusion")",
         "  ScreenSelector ScreeningFamily=\"ErrorDiffusion\" SourceObjects=\"LineArt\"\n"
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"" + images + "\"\n"},
        {R"("halftone": "", "halftoneText": "gradation")",
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"Text\"\n"},
        // Without a job halftone: text, then line art.
        {R"("halftoneText": "error_diffusion", "halftoneGraphics": "gradation")",
         "  ScreenSelector ScreeningFamily=\"ErrorDiffusion\" SourceObjects=\"Text\"\n"
         "  ScreenSelector ScreeningFamily=\"Gradation\" SourceObjects=\"LineArt\"\n"},
        {R"("halftoneGraphics": "dot_85lpi")", "  ScreenSelector SourceObjects=\"LineArt\"\n"},
        {R"("halftoneText": "resolution")",
         "  ScreenSelector ScreeningFamily=\"Resolution\" SourceObjects=\"Text\"\n"},
    };
    for (FamilyCase const& c : cases) {
        std::string const ticket = std::string(R"({"misc": {)") + c.misc + "}}";
        SCOPED_TRACE(ticket);
        Encoded e = encodeJson(ticket);
        ASSERT_TRUE(e.ok);
        EXPECT_OUTLINE(head + c.selectors, resourceOutline(e.xml, "ScreeningParams"));
    }
    // A ScreeningParams without any selector is still a resource in its own right and must be
    // linked.
    expectSharedInput(encodeJson(R"({"misc": {}})").xml, "ScreeningParams");
}

// Only a trapping preset creates the resource; slimText alone does not. When both are given,
// slimText is written inverted: true gives NoOp="false" and false gives NoOp="true". Without
// slimText there is no NoOp attribute, so an absent setting differs from false. An empty preset
// name counts as given.
TEST(TrappingDetails, StandardPresetAndNoOpFromSlimText)
{
    expectResources(
        "TrappingDetails",
        {
            {"{}", ""},
            {R"({"misc": {"slimText": false}})", ""},
            {R"({"misc": {"trappingPresetName": "Fine"}})",
             "TrappingDetails Class=\"Parameter\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:Preset\" IDValue=\"Standard\"\n"},
            // Whatever the preset, it is written as the standard one.
            {R"({"misc": {"trappingPresetName": "", "slimText": true}})",
             "TrappingDetails Class=\"Parameter\" NoOp=\"false\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:Preset\" IDValue=\"Standard\"\n"},
            {R"({"misc": {"trappingPresetName": "Heavy", "slimText": false}})",
             "TrappingDetails Class=\"Parameter\" NoOp=\"true\" Status=\"Available\"\n"
             "  GeneralID IDUsage=\"vyr:Preset\" IDValue=\"Standard\"\n"},
        });

    Encoded e = encodeJson(R"({"misc": {"trappingPresetName": "Fine"}})");
    EXPECT_EQ(countTrace(e, "Trapping .. begin"), 1u);
    expectSharedInput(e.xml, "TrappingDetails");
}

// Sets one trigger for each optional resource, so that all eight are written by one encode and
// their relative order can be checked in the pool and in the traces.
TEST(ColourResources, PoolOrderAndTraces)
{
    // Zoom is not needed to get InterpretingParams, but the others each depend on a setting here:
    // colorMode for ColorantControl, contrast and the preset for colour correction, the preset
    // also for the conversions.
    Encoded e = encodeJson(R"({"misc": {"zoom": 1000, "colorMode": 0, "mediaPrintModeName": "M",
                                        "contrast": 1, "colorPresetName": "P",
                                        "trappingPresetName": "T", "halftone": "gradation"}})");
    ASSERT_TRUE(e.ok);
    std::string pool = outline(e.xml, "ResourcePool/*");
    // TrappingDetails comes before ScreeningParams. Other resources may stand between these, since
    // only the relative order is checked.
    std::vector<std::string> const order = {
        "InterpretingParams", "RenderingParams",       "ColorantControl",
        "PrintCondition",     "ColorCorrectionParams", "ColorSpaceConversionParams",
        "TrappingDetails",    "ScreeningParams"};
    std::size_t position = 0;
    for (std::string const& name : order) {
        // The newline and the space tie the match to a whole element name at the left margin, so
        // an indented child or a longer name that starts the same way isn't taken for it. A
        // resource on the very first line has no newline before it and would not be found.
        std::size_t const found = pool.find("\n" + name + " ", position);
        EXPECT_NE(found, std::string::npos) << name << " missing or out of order";
        // The position moves only on a match. One absent resource then gives one failure, and the
        // names after it are still searched for from the last good place.
        if (found != std::string::npos) position = found;
    }

    // Messages in the order they must appear, with others allowed between them. PrintCondition and
    // trapping have only a "begin" message here, and some of the other resources have only an
    // "Inserting" one.
    std::vector<std::string> const traces = {
        "Inserting interpreting params...",          "Inserting rendering params...",
        "rendering params .. begin",                 "Inserting colorant control params...",
        "ColorantControl params .. begin",           "PrintCondition params .. begin",
        "Inserting color correction params...",      "ColorCorrection params .. begin",
        "Inserting color space conversion params...",
        "insertColorSpaceConversion params .. begin", "Trapping .. begin",
        "Inserting color screening params..."};
    // Carried from one message to the next, so each search starts where the last one ended and an
    // earlier message can't satisfy it.
    auto at = e.traces.begin();
    for (std::string const& trace : traces) {
        // Unlike the pool check, a message that isn't found leaves the iterator at the end, so all
        // the later ones fail as well. The first failure is the one to look into.
        at = std::find(at, e.traces.end(), trace);
        EXPECT_NE(at, e.traces.end()) << trace << " missing or out of order";
    }
}

// Encodes a full ticket from the examples directory and checks it by counts alone, so names and
// values in it may change while the number of elements may not.
TEST(ColourResources, ExampleTicketEncodesAndValidates)
{
    // EXAMPLES_DIR has to be a string that the build defines. The test needs this directory to be
    // readable when it runs.
    std::ifstream in(std::string(EXAMPLES_DIR) + "/colour-management.json");
    ASSERT_TRUE(in) << "examples/colour-management.json";
    std::stringstream text;
    // Copies the whole file, line breaks included, into the stream in one step.
    text << in.rdbuf();
    Encoded e = encodeJson(text.str());
    ASSERT_TRUE(e.ok);
    // A preset gives two source-profile operations and each profile adds a Convert, so four means
    // that the example sets a profile for both colour spaces.
    EXPECT_EQ(count(e.xml, "ResourcePool/ColorSpaceConversionParams/ColorSpaceConversionOp"), 4u);
    // One each for text, line art and images, so the example's halftones must not be such that the
    // selectors merge into one.
    EXPECT_EQ(count(e.xml, "ResourcePool/ScreeningParams/ScreenSelector"), 3u);
    EXPECT_EQ(count(e.xml, "ResourcePool/TrappingDetails"), 1u);
    // Counts the partitions only, not the root: one page range of the example yields a print mode
    // of its own.
    EXPECT_EQ(count(e.xml, "ResourcePool/PrintCondition/PrintCondition"), 1u);
}
