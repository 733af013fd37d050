#include "jdfpackage/Device.h"

#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

std::string displayText(std::string_view text) { return JDF::neutralised(text); }

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
