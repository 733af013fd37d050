// Product intents read where a ticket has a plain place for them, and only where no process
// resource gave the setting already.
#include "Reader.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

void TicketReader::readIntents() {}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
