// Output and finishing: digital printing, intermediate components, mailbox, hole making,
// creasing, folding, stitching, trimming and cover application.
#include "JDFEncoder.h"
#include "Trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;

void JDFEncoder::insertDigitalPrintingParams() {}
void JDFEncoder::insertCoverApplicationParams() {}
void JDFEncoder::insertMailBoxParams() {}
void JDFEncoder::insertHoleMakingParams() {}
void JDFEncoder::insertCreasingParams() {}
void JDFEncoder::insertFoldingParams() {}
void JDFEncoder::insertStitchingParams() {}
void JDFEncoder::insertTrimmingParams() {}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
