// The fixed knowledge of the checker: the errors that the encoder writes on purpose, the
// partition keys of JDF and the processes that use a Params resource named after another
// process. Private to the checking library.
#pragma once

#include <iterator>
#include <string_view>
#include <unordered_set>

#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

using JDF::lookup;

// Two names that key a table row.
struct NamePair {
    std::u16string_view first;
    std::u16string_view second;
    bool operator==(NamePair const& other) const
    {
        return first == other.first && second == other.second;
    }
};

// An element without a required attribute, as the encoder writes it when it is asked to.
struct KnownError {
    NamePair key;  // element, attribute
    char const* reason;
};

// The schema errors of the encoder's documents (the JDF schema's README, "Known errors").
constexpr KnownError kKnownErrors[] = {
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

// The partition keys of JDF 1.5 (ePartitionKeys_ of the schema).
constexpr std::u16string_view kPartitionKeys[] = {
    u"BinderySignatureName", u"BinderySignaturePaginationIndex", u"BlockName",
    u"BundleItemIndex", u"CellIndex", u"Condition", u"DeliveryUnit0", u"DeliveryUnit1",
    u"DeliveryUnit2", u"DeliveryUnit3", u"DeliveryUnit4", u"DeliveryUnit5", u"DeliveryUnit6",
    u"DeliveryUnit7", u"DeliveryUnit8", u"DeliveryUnit9", u"DocCopies", u"DocIndex",
    u"DocRunIndex", u"DocSheetIndex", u"DocTags", u"Edition", u"EditionVersion",
    u"FountainNumber", u"ItemNames", u"LayerIDs", u"Location", u"Metadata0", u"Metadata1",
    u"Metadata2", u"Metadata3", u"Metadata4", u"Metadata5", u"Metadata6", u"Metadata7",
    u"Metadata8", u"Metadata9", u"Option", u"PageNumber", u"PageTags", u"PlateLayout",
    u"PartVersion", u"PreflightRule", u"ProductPart", u"PreviewType", u"RibbonName", u"Run",
    u"RunIndex", u"RunPage", u"RunTags", u"RunSet", u"SectionIndex", u"Separation",
    u"SetCopies", u"SetDocIndex", u"SetIndex", u"SetRunIndex", u"SetSheetIndex", u"SetTags",
    u"SheetIndex", u"SheetName", u"Side", u"SignatureName", u"StationName", u"SubRun",
    u"TileID", u"WebName", u"WebProduct", u"WebSetup",
};

inline bool isPartitionKey(std::u16string_view name)
{
    static std::unordered_set<std::u16string_view> const keys(std::begin(kPartitionKeys),
                                                              std::end(kPartitionKeys));
    return keys.count(name) != 0;
}

// A Params resource and a process that uses it although it is named after another process
// (the resource link pools of the JDF 1.5 processes). A <Process>Params resource serves
// <Process> besides.
struct ParamsProcess {
    NamePair key;  // Params resource, process
};

constexpr ParamsProcess kParamsProcesses[] = {
    {{u"ContactCopyParams", u"ContactCopying"}},
    {{u"DevelopingParams", u"ContactCopying"}},
    {{u"ScreeningParams", u"ContoneCalibration"}},
    {{u"DBMergeParams", u"DBTemplateMerging"}},
    {{u"DevelopingParams", u"FilmToPlateCopying"}},
    {{u"PlateCopyParams", u"FilmToPlateCopying"}},
    {{u"ImageCompressionParams", u"ImageReplacement"}},
    {{u"DevelopingParams", u"ImageSetting"}},
    {{u"ImageSetterParams", u"ImageSetting"}},
    {{u"PageAssignParams", u"PageAssigning"}},
    {{u"ImageCompressionParams", u"PDLCreation"}},
    {{u"ColorSpaceConversionParams", u"Proofing"}},
    {{u"FontParams", u"PSToPDFConversion"}},
    {{u"ImageCompressionParams", u"PSToPDFConversion"}},
    {{u"ImageCompressionParams", u"Rendering"}},
    {{u"ScanParams", u"Scanning"}},
    {{u"SeparationControlParams", u"Separation"}},
    {{u"StrippingParams", u"SheetOptimizing"}},
    {{u"ColorSpaceConversionParams", u"SoftProofing"}},
    {{u"ProofingParams", u"SoftProofing"}},
    {{u"InterpretingParams", u"IDPrinting"}},
    {{u"RenderingParams", u"IDPrinting"}},
    {{u"ScreeningParams", u"IDPrinting"}},
    {{u"LongitudinalRibbonOperationParams", u"LongitudinalRibbonOperations"}},
    {{u"StrippingParams", u"WebInlineFinishing"}},
};

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
