// The encoder: one member function per part of the document. Private to the library.
//
// Sources: jdfencoder.cpp (pipeline, header, pool assembly, comments, audit, formatting),
// jobmedia.cpp (customer, layout element, run list, media, final component),
// layout.cpp (page program ranges, layout preparation, imposition, marks),
// colour.cpp (interpreting, rendering, colour), finishing.cpp (digital printing and finishing);
// PageRanges.h the run indexes of the page program's ranges.
#pragma once

#include <string>
#include <vector>

#include "PageRanges.h"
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

using iface::ticketmapping::GridSize;

// Removes the CombinedProcessIndex of every link of the resource: it serves all processes.
void removeCombinedProcessIndex(JDF::JDFResource& resource);

// Tenths of a millimetre as points with three decimals and a '.' whatever the locale; on a
// failure of the stream, text keeps what it held.
void formatAsPoints(double value, std::string& text);

// The encoder. Its writers that trace are members, so that every record names the class.
class JDFEncoder : public IJDFEncoder {
public:
    JDFEncoder();
    ~JDFEncoder() override;

    bool encode(std::string const& jobId, ts::TicketSettings const& settings,
                std::string& document) override;
    // Releases the handles into the last job's document (encode and the destructor call it).
    void CleanUp();

private:
    // ---- encoder core ----
    void insertHeader();
    JDF::vWString getProcessTypes();
    int getProcessIndex(wchar_t const* processName);
    void insertResourcePool();
    void setCombinedProcessIndex(wchar_t const* processName, JDF::JDFResource& resource);
    void insertComments();
    void insertAuditPool();

    // Adds a resource that serves all processes of the node: addResource with the default
    // arguments, then removeCombinedProcessIndex.
    JDF::JDFResource addSharedResource(char const* name,
                                       int resourceClass = JDF::JDFResource::Class_Parameter);
    // Appends one partition of the resource (a child of its own name) with that RunIndex; a null
    // element, and no partition, when one of written has that RunIndex already.
    JDF::JDFResource appendRunIndexPartition(JDF::JDFResource& resource,
                                             JDF::vWString const& runIndex,
                                             RunIndexTexts& written);

    // ---- job, document and media resources ----
    void insertCustomerInfo();
    void insertLayoutElement();
    void insertRunList();
    void insertMedia();
    void setMediaSettings(JDF::JDFMedia& media, ts::MediaSettings const& settings);
    void insertFinalComponent();

    // ---- layout preparation, in document order ----
    void insertLayoutPreparationParams();
    bool determineDuplex(ts::UncategorizedSettings const& misc);
    bool determineBackFlipY(ts::FinishingSettings const& finishing);
    int determineRotate(ts::UncategorizedSettings const& misc);
    ts::Orientation determineLayoutOrientation(ts::MediaSettings const& media);
    int determineNupCount(ts::UncategorizedSettings const& misc);
    int determineSameUpCount(ts::UncategorizedSettings const& misc);
    void insertBindingEdge(JDF::JDFLayoutPreparationParams& params, ts::LeafingEdge leafingEdge,
                           bool booklet);
    void insertFinishingOrder(JDF::JDFLayoutPreparationParams& params,
                              ts::FinishingSettings const& finishing);
    void insertFitPolicy(JDF::JDFLayoutPreparationParams& params, ts::FitToPage fitToPage);
    void insertPageCell(JDF::JDFLayoutPreparationParams& params,
                        ts::UncategorizedSettings const& misc, ts::Orientation orientation);
    void insertCoverLayouts(JDF::JDFLayoutPreparationParams& params, ts::Cover cover, bool yFlip);

    // ---- imposition, cover partitions and marks ----
    void insertMultipleUpSameUpBooklet(JDF::JDFLayoutPreparationParams& params,
                                       ts::LayoutSameUp sameUpMode, int nUpCount, int sameUpCount,
                                       bool booklet, ts::Orientation orientation,
                                       ts::LeafingEdge leafingEdge, bool duplex);
    void determineGridSizes(GridSize& nUpGrid, GridSize& sameUpGrid, int nUpCount,
                            int sameUpCount, bool booklet, ts::Orientation orientation,
                            ts::LeafingEdge leafingEdge);
    void determineNupGridSize(GridSize& grid, int imagesPerSheet, ts::Orientation& orientation);
    bool determineIsBooklet();
    void insertCoverLayoutPartitions(JDF::JDFLayoutPreparationParams& params,
                                     JDF::JDFLayoutPreparationParams& insertPartition,
                                     std::vector<ts::PageRangeSettings> const& pageProgram,
                                     ts::Cover cover, bool yFlip);
    void insertLayout();
    void insertMarkObjectPositionAndAlignment(JDF::JDFResource& markObject,
                                              ts::EdgePosition position,
                                              ts::EdgeAlignment alignment);
    void insertMarkObjectPositionAndAlignment(JDF::JDFResource& markObject,
                                              iface::renderobjects::PageNumberLocation location);

    // ---- rendering and colour ----
    void insertInterpretingParams();
    void insertRenderingParams();
    void insertColorantControl();
    void insertPrintCondition();
    void insertColorCorrectionParams();
    void insertColorSpaceConversionParams();
    void insertRgbColorSpaceConversionOps(JDF::JDFResource& params);
    void insertCmykColorSpaceConversionOps(JDF::JDFResource& params);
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
