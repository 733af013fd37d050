// jdfencode TICKET: the default mode, the JDF document of a JSON ticket.
#pragma once

#include "Command.h"

namespace vyr {
namespace tools {

class EncodeCommand final : public Command {
public:
    int run(Invocation const& invocation) override;
};

}  // namespace tools
}  // namespace vyr
