// What the encoder writes on purpose although a checker of JDF objects to it, with the reason:
// the elements that it writes without one required attribute of the JDF schema, the attribute
// values that the schema does not take, the attributes that the schema's version history
// deprecates, and the forms that the rules beyond the schema find.
// A checker reports these as expected in the encoder's own documents (and in any other as
// errors, or as warnings where they are deprecated).
#pragma once

#include <string_view>

namespace JDF {

// An element and one of its attributes.
struct ElementAttribute {
    std::u16string_view element;
    std::u16string_view attribute;
    constexpr bool operator==(ElementAttribute const& other) const
    {
        return element == other.element && attribute == other.attribute;
    }
};

// An element without a required attribute, as the encoder writes it when it is asked to.
struct KnownSchemaError {
    ElementAttribute key;  // element, attribute
    char const* reason;
};

// The elements of the encoder's documents without a required attribute (the JDF schema's
// README, "Known errors").
constexpr KnownSchemaError kKnownSchemaErrors[] = {
    {{u"MarkObject", u"CTM"}, "the encoder writes the layout marks without a placement"},
    {{u"CutMark", u"Position"}, "the encoder writes the cut marks without a position"},
    {{u"PrintCondition", u"Name"},
     "a partitioned PrintCondition carries its names on its partitions only"},
    {{u"InsertSheet", u"SheetUsage"},
     "an insert type other than header or trailer has no sheet usage"},
    {{u"ObjectResolution", u"Resolution"},
     "image smoothing is kept when the rendering resolutions are not both given"},
    {{u"HoleMakingParams", u"HoleType"},
     "a punch of None, or punch values without a hole pattern, name no hole type"},
    {{u"GeneralID", u"IDValue"}, "the crease condition of a creasing value without an entry"},
};

// An attribute whose value the schema's type does not take, as the encoder writes it from the
// ticket's text.
constexpr KnownSchemaError kKnownValueErrors[] = {
    {{u"DigitalPrintingParams", u"OutputBin"},
     "the output bin is the ticket's output type text as it is given, name token or not"},
};

// An attribute that the schema's version history ends before the document's version (a
// deprecated attribute), as the encoder writes it.
constexpr KnownSchemaError kKnownDeprecations[] = {
    {{u"Media", u"HoleCount"},
     "the hole count that goes with hole type Explicit is the ticket's punch count"},
    {{u"DeviceMark", u"MarkPosition"},
     "the edge of the sheet that a mark goes on, as the device reads it"},
    {{u"DeviceMark", u"MarkJustification"},
     "the alignment of a mark on its edge, as the device reads it"},
};

// A process and a link of a Usage that its table in the schema needs.
struct ProcessLinkName {
    std::u16string_view process;
    std::u16string_view link;
    std::u16string_view usage;
    constexpr bool operator==(ProcessLinkName const& other) const
    {
        return process == other.process && link == other.link && usage == other.usage;
    }
};

// A link that a process needs by the schema's process tables and the encoder does not write.
struct KnownProcessGap {
    ProcessLinkName key;
    char const* reason;
};

// What passes between the processes of the encoder's Combined node: the node links what it
// takes and what it gives, not the sheets, runs and layouts that one of its processes hands on.
constexpr char const* kInnerResourceReason =
    "the encoder links what its Combined node takes and gives, not what one of its processes "
    "hands on to the next";

constexpr KnownProcessGap kKnownProcessGaps[] = {
    {{u"Gathering", u"GatheringParamsLink", u"Input"},
     "the gathering of the printed sheets has no settings in the ticket: the encoder names the "
     "process and writes no parameters for it"},
    {{u"Gathering", u"ComponentLink", u"Input"}, kInnerResourceReason},
    {{u"Creasing", u"ComponentLink", u"Input"}, kInnerResourceReason},
    {{u"Trimming", u"ComponentLink", u"Input"}, kInnerResourceReason},
    {{u"LayoutPreparation", u"LayoutLink", u"Output"}, kInnerResourceReason},
    {{u"Imposition", u"LayoutLink", u"Input"}, kInnerResourceReason},
    {{u"Imposition", u"RunListLink", u"Output"}, kInnerResourceReason},
    {{u"Rendering", u"RunListLink", u"Output"}, kInnerResourceReason},
    {{u"ColorCorrection", u"RunListLink", u"Output"}, kInnerResourceReason},
    {{u"ColorSpaceConversion", u"RunListLink", u"Output"}, kInnerResourceReason},
    {{u"Trapping", u"RunListLink", u"Output"}, kInnerResourceReason},
    {{u"Screening", u"RunListLink", u"Output"}, kInnerResourceReason},
};

// A RunIndex range from a start after its end: page ranges are written as the ticket gives them.
constexpr char const* kDescendingRunIndexReason =
    "the encoder writes a page range as the ticket gives it, first page first";

// A URL that is not a URI, on the element and attribute where the encoder writes one: the URL of
// an ICC profile is "urn:icc:" and the profile's name as the ticket gives it, blanks included.
constexpr ElementAttribute kProfileUrl = {u"FileSpec", u"URL"};
constexpr std::u16string_view kProfileUrlStart = u"urn:icc:";
constexpr char const* kProfileUrlReason =
    "the URL of an ICC profile holds the profile's name as the ticket gives it";

}  // namespace JDF
