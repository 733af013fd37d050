// The encoder: one member function per part of the document. Private to the library.
//
// Sources: jdfencoder.cpp (pipeline, header, pool assembly, comments, audit, formatting),
// jobmedia.cpp (customer, layout element, run list, media, final component),
// layout.cpp (page program ranges, layout preparation, imposition, marks),
// colour.cpp (interpreting, rendering, colour), finishing.cpp (digital printing and finishing).
#pragma once

#include <locale>
#include <set>
#include <string>
#include <vector>

#include "jdf/JDF.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketmapping/Mappings.h"
#include "ticketsettingsi/TicketSettings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

namespace ts = iface::ticketsettingsi;

// An empty record, for a writer that reads a record the ticket does not have: a reference, so
// that `has ? ticket.getX() : noRecord<X>()` never copies the ticket's record.
template <typename Record>
Record const& noRecord()
{
    static Record const none;
    return none;
}

// Lengths of the ticket are in tenths of a millimetre; 72 points make an inch of 254.
constexpr double kPointsPerTenthMillimetre = 72.0 / 254.0;

// Decimal separator '.', everything else as the classic "C" numpunct (no digit grouping).
class decimal_point : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return '.'; }
};

using iface::ticketmapping::GridSize;

class JDFEncoder : public IJDFEncoder {
public:
    JDFEncoder();
    ~JDFEncoder() override;

    bool encode(std::string const& jobId, ts::TicketSettings const& settings,
                std::string& document) override;

    // ---- encoder core ----
    void CleanUp();
    void insertHeader();
    JDF::vWString getProcessTypes();
    int getProcessIndex(wchar_t const* processName);
    void insertResourcePool();
    void removeCombinedProcessIndex(JDF::JDFResource& resource);
    void setCombinedProcessIndex(wchar_t const* processName, JDF::JDFResource& resource);
    void insertComments();
    void insertAuditPool();
    void formatAsPoints(double value, std::string& text);

    // Adds a resource that serves all processes of the node: addResource with the default
    // arguments, then removeCombinedProcessIndex.
    JDF::JDFResource addSharedResource(char const* name,
                                       int resourceClass = JDF::JDFResource::Class_Parameter);

    // ---- page program ranges ----
    JDF::vWString getRunIndexRange(int first, int last);
    JDF::vWString getRunIndex(ts::PageRangeSettings const& range);
    JDF::vWString getRunIndexWithoutCover(std::vector<ts::PageRangeSettings> const& pageProgram,
                                          ts::Cover cover);
    // Sets PartIDKeys "RunIndex" on a resource that is partitioned by page program range.
    void setRunIndexPartitionKeys(JDF::JDFResource& resource);
    // The RunIndex texts of the partitions of one resource written so far.
    using RunIndexTexts = std::set<JDF::WString>;
    // Appends one partition of the resource (a child of its own name) with that RunIndex; a null
    // element, and no partition, when one of written has that RunIndex already.
    JDF::JDFResource appendRunIndexPartition(JDF::JDFResource& resource,
                                             JDF::vWString const& runIndex,
                                             RunIndexTexts& written);
    // Sets the RunIndex of a partition from a run index list.
    void setRunIndex(JDF::KElement& partition, JDF::vWString const& runIndex);

    // ---- job, document and media resources ----
    void insertCustomerInfo();
    JDF::vWString getContactTypes();
    void insertLayoutElement();
    void insertRunList();
    void insertMedia();
    void setMediaSettings(JDF::JDFMedia& media, ts::MediaSettings const& settings);
    void insertFinalComponent();

    // ---- layout and imposition ----
    void insertLayoutPreparationParams();
    void insertMultipleUpSameUpBooklet(JDF::JDFLayoutPreparationParams& params,
                                       ts::LayoutSameUp sameUpMode, int nUpCount, int sameUpCount,
                                       bool booklet, ts::Orientation orientation,
                                       ts::LeafingEdge leafingEdge, bool duplex);
    void determineGridSizes(GridSize& nUpGrid, GridSize& sameUpGrid, int nUpCount,
                            int sameUpCount, bool booklet, ts::Orientation orientation,
                            ts::LeafingEdge leafingEdge);
    void determineNupGridSize(GridSize& grid, int imagesPerSheet, ts::Orientation& orientation);
    void swapOrientation(ts::Orientation& orientation);
    ts::Orientation rotateOrientation(ts::Orientation orientation);
    bool determineIsBooklet();
    void insertStepRepeatRotate180(JDF::JDFLayoutPreparationParams& params,
                                   JDF::WString const& columns);
    void insertCoverLayoutPartitions(JDF::JDFLayoutPreparationParams& params,
                                     JDF::JDFLayoutPreparationParams& insertPartition,
                                     std::vector<ts::PageRangeSettings> const& pageProgram,
                                     ts::Cover cover, bool yFlip);
    JDF::JDFResource insertInsertSheet(JDF::KElement& parent, ts::InsertType insertType);
    int determineSides(bool duplex, bool backSideOnly, bool yFlip);
    void insertLayout();
    void insertMarkObjectPositionAndAlignment(JDF::JDFResource& markObject,
                                              ts::EdgePosition position,
                                              ts::EdgeAlignment alignment);
    void insertMarkObjectPositionAndAlignment(JDF::JDFResource& markObject,
                                              iface::renderobjects::PageNumberLocation location);
    void insertCutMark(JDF::JDFResource markObject, JDF::WString const& markType);

    // ---- rendering and colour ----
    void insertInterpretingParams();
    void insertRenderingParams();
    void insertColorantControl();
    void insertPrintCondition();
    void insertColorCorrectionParams();
    void insertColorSpaceConversionParams();
    void insertRgbColorSpaceConversionOps(JDF::JDFResource& params);
    void insertCmykColorSpaceConversionOps(JDF::JDFResource& params);
    void insertSourceProfile(JDF::JDFResource& op, bool hasProfile, bool overrule,
                             std::string profileName);
    void setRenderingIntent(JDF::JDFResource& op, iface::printqualitysettings::RenderingIntent intent);
    void insertScreeningParams();
    bool insertAmHalftone(JDF::JDFResource& params);
    void insertAmScreenSelector(JDF::JDFResource& params, char const* frequency,
                                char const* screeningType, char const* spotFunction);
    void insertScreeningFamilySelector(JDF::JDFResource& params, std::string halftoneName,
                                       char const* sourceObjects);
    void insertTrappingDetails();

    // ---- output and finishing ----
    // Adds an intermediate component of one process: ComponentType "PartialProduct", Status
    // "Unavailable", linked with the given usage and the process's CombinedProcessIndex.
    JDF::JDFComponent addIntermediateComponent(wchar_t const* processName, int usage);
    void insertDigitalPrintingParams();
    void insertCoverDigitalPrintingPartitions(JDF::JDFResource& params,
                                              std::vector<ts::PageRangeSettings> const& pageProgram,
                                              ts::Cover cover);
    void insertCoverApplicationParams();
    void insertMailBoxParams();
    void insertHoleMakingParams();
    void insertPunchComponents();
    void insertCreasingParams();
    void insertFoldingParams();
    void insertStitchingParams();
    ts::Orientation determineImposedOrientation();
    void insertTrimmingParams();

private:
    JDF::JDFNode rootNode;
    JDF::WString extensionPrefix;
    ts::TicketSettings ticket;
    JDF::JDFMedia jobMedia;
    JDF::JDFMedia frontCoverMedia;
    JDF::JDFMedia backCoverMedia;
    JDF::JDFLayoutElement layoutElement;
};

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
