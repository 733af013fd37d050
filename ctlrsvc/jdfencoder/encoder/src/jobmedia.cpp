// Job, document and media resources: customer info and contact, layout element and run list,
// media, and the final component.
#include "JDFEncoder.h"
#include "Trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;

void JDFEncoder::insertCustomerInfo() {}
vWString JDFEncoder::getContactTypes() { return vWString{WString(L"Owner"), WString(L"Delivery")}; }
void JDFEncoder::insertLayoutElement() {}
void JDFEncoder::insertRunList() {}
void JDFEncoder::insertMedia() {}
void JDFEncoder::setMediaSettings(JDFMedia&, ts::MediaSettings const&) {}
void JDFEncoder::insertFinalComponent() {}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
