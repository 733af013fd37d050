/*
 * Two modes that print a reference text to standard output and return success, using nothing from
 * the invocation.
 */
#include "ReferenceCommand.h"

#include <iostream>

#include "ticketjson/TicketSchema.h"

namespace vyr {
namespace tools {

int ListSettingsCommand::run(Invocation const&)
{
    std::cout << settingsReference();
    return kExitOk;
}

int PrintSchemaCommand::run(Invocation const&)
{
    std::cout << ticketJsonSchema();
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr
