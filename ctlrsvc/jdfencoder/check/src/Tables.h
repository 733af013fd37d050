// The fixed knowledge of the checker: the partition keys of JDF, the attributes that hold a URL
// and the processes that use a Params resource named after another process (the errors that
// the encoder writes on purpose are the document layer's, jdf/KnownErrors.h). Private to the
// checking library.
#pragma once

#include <iterator>
#include <string_view>
#include <unordered_set>

#include "jdf/KnownErrors.h"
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

// The partition keys whose values are lists of integers and ranges (their types in the schema
// are IntegerRangeList): a Part selects a partition whose list holds its own.
constexpr std::u16string_view kRangeListKeys[] = {
    u"BinderySignaturePaginationIndex", u"BundleItemIndex", u"CellIndex", u"DocCopies",
    u"DocIndex", u"DocRunIndex", u"DocSheetIndex", u"LayerIDs", u"PageNumber", u"RunIndex",
    u"SectionIndex", u"SetDocIndex", u"SetIndex", u"SetRunIndex", u"SetSheetIndex",
    u"SheetIndex",
};

// The attributes of JDF 1.5 whose type is URL or URI wherever the schema declares them.
constexpr std::u16string_view kUriAttributes[] = {
    u"AcknowledgeURL", u"CommentURL", u"Data", u"DataBase", u"DefaultJDF", u"DevNS",
    u"Directory", u"ErrorURL", u"HotFolder", u"JDFErrorURL", u"JDFInputURL", u"JDFOutputURL",
    u"JDFURL", u"JMFURL", u"PDFXRegistryName", u"PipeURL", u"PreflightOutput", u"ProofTarget",
    u"QueueURL", u"ReceiverURL", u"ResponseURL", u"ReturnJMF", u"ReturnURL", u"Route",
    u"SecureJMFURL", u"TargetRoute", u"URL", u"WatchURL",
};

// The names of a table, looked up by hash (the tables are consulted for every attribute).
class NameSet {
public:
    template <std::size_t N>
    explicit NameSet(std::u16string_view const (&names)[N])
        : names_(std::begin(names), std::end(names))
    {
    }
    bool contains(std::u16string_view name) const { return names_.count(name) != 0; }

private:
    std::unordered_set<std::u16string_view> names_;
};

inline bool isPartitionKey(std::u16string_view name)
{
    static NameSet const names(kPartitionKeys);
    return names.contains(name);
}

inline bool isRangeListKey(std::u16string_view name)
{
    static NameSet const names(kRangeListKeys);
    return names.contains(name);
}

inline bool isUriAttribute(std::u16string_view name)
{
    static NameSet const names(kUriAttributes);
    return names.contains(name);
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
    {{u"ScreeningParams", u"CylinderLayoutPreparation"}},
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
