// The run indexes of the page program's ranges, the partitions of a resource by RunIndex and
// the covers that get partitions. Private to the library; the functions are in layout.cpp.
#pragma once

#include <set>
#include <vector>

#include "jdf/JDF.h"
#include "ticketsettingsi/TicketSettings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

// The RunIndex "first ~ last".
JDF::vWString getRunIndexRange(int first, int last);
// The RunIndex of one range: its start and end, or the one of them it has, or nothing.
JDF::vWString getRunIndex(iface::ticketsettingsi::PageRangeSettings const& range);
// The run of the body beside one cover: after the front cover's printed pages, or before the
// back cover's.
JDF::vWString getRunIndexWithoutCover(
    std::vector<iface::ticketsettingsi::PageRangeSettings> const& pageProgram,
    iface::ticketsettingsi::Cover cover);
// Sets PartIDKeys "RunIndex" on a resource that is partitioned by page program range.
void setRunIndexPartitionKeys(JDF::JDFResource& resource);
// Sets the RunIndex of a partition from a run index list.
void setRunIndex(JDF::KElement& partition, JDF::vWString const& runIndex);
// The RunIndex texts of the partitions of one resource written so far.
using RunIndexTexts = std::set<JDF::WString>;

// Which covers of the ticket get partitions of their own.
struct CoverPartitions {
    iface::ticketsettingsi::Cover key;
    bool front;
    bool back;
};

constexpr CoverPartitions kCoverPartitions[] = {
    {iface::ticketsettingsi::Cover::Unspecified, false, false},
    {iface::ticketsettingsi::Cover::None, false, false},
    {iface::ticketsettingsi::Cover::Front, true, false},
    {iface::ticketsettingsi::Cover::Back, false, true},
    {iface::ticketsettingsi::Cover::FrontBack, true, true},
};

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
