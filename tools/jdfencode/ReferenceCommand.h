// jdfencode --list-settings and --print-schema: the reference of the ticket settings and the
// JSON Schema of tickets.
#pragma once

#include "Command.h"

namespace vyr {
namespace tools {

class ListSettingsCommand final : public Command {
public:
    int run(Invocation const& invocation) override;
};

class PrintSchemaCommand final : public Command {
public:
    int run(Invocation const& invocation) override;
};

}  // namespace tools
}  // namespace vyr
