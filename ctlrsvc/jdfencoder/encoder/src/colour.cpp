// Rendering and colour: interpreting, rendering, colorant control and print condition, colour
// correction, colour space conversion, screening and trapping.
#include "JDFEncoder.h"
#include "Trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;

void JDFEncoder::insertInterpretingParams() {}
void JDFEncoder::insertRenderingParams() {}
void JDFEncoder::insertColorantControl() {}
void JDFEncoder::insertPrintCondition() {}
void JDFEncoder::insertColorCorrectionParams() {}
void JDFEncoder::insertColorSpaceConversionParams() {}
void JDFEncoder::insertTrappingDetails() {}
void JDFEncoder::insertScreeningParams() {}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
