// Layout and imposition: page program ranges and their partitions, layout preparation,
// multiple-up, same-up and booklet imposition, cover partitions and insert sheets, layout marks.
#include "JDFEncoder.h"
#include "Trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;

// ---- page program ranges ----

vWString JDFEncoder::getRunIndexRange(int first, int last)
{
    return vWString{WString(first), WString(L"~"), WString(last)};
}

vWString JDFEncoder::getRunIndex(ts::PageRangeSettings range)
{
    bool const hasStart = range.hasPageRangeStart();
    bool const hasEnd = range.hasPageRangeEnd();
    if (hasStart && hasEnd) return getRunIndexRange(range.getPageRangeStart(), range.getPageRangeEnd());
    if (hasStart) return vWString{WString(range.getPageRangeStart())};
    if (hasEnd) return vWString{WString(range.getPageRangeEnd())};
    return vWString();
}

vWString JDFEncoder::getRunIndexWithoutCover(std::vector<ts::PageRangeSettings> pageProgram,
                                             ts::Cover cover)
{
    int first = 0;
    int last = -1;
    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const misc = range.getMisc();
        if (!misc.hasCoverSubset() || misc.getCoverSubset() != cover ||
            range.getPageRangeType() != ts::SubsetFlag::Printed) {
            continue;
        }
        if (cover == ts::Cover::Back) {
            last = range.getPageRangeStart() - 1;  // the body ends before the back cover
        } else {
            first = range.getPageCount() + range.getPageRangeStart();  // and starts after the front
        }
    }
    return getRunIndexRange(first, last);
}

void JDFEncoder::setRunIndexPartitionKeys(JDFResource& resource)
{
    resource.SetAttribute(JDFStrings::atr_PartIDKeys, JDFStrings::atr_RunIndex, WString::emptyStr);
}

void JDFEncoder::setRunIndex(KElement& partition, vWString const& runIndex)
{
    partition.SetAttribute(JDFStrings::atr_RunIndex,
                           WString(runIndex, WString::blank, WString::emptyStr, WString::emptyStr),
                           WString::emptyStr);
}

JDFResource JDFEncoder::appendRunIndexPartition(JDFResource& resource, vWString const& runIndex)
{
    JDFResource partition(resource.AppendElement(resource.GetNodeName(), WString::emptyStr));
    setRunIndex(partition, runIndex);
    return partition;
}

// ---- orientations ----

void JDFEncoder::swapOrientation(ts::Orientation& orientation)
{
    if (orientation == ts::Orientation::Portrait) {
        orientation = ts::Orientation::Landscape;
    } else if (orientation == ts::Orientation::Landscape) {
        orientation = ts::Orientation::Portrait;
    }
}

ts::Orientation JDFEncoder::rotateOrientation(ts::Orientation orientation)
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

// ---- layout preparation ----

void JDFEncoder::insertLayoutPreparationParams() {}
void JDFEncoder::insertLayout() {}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
