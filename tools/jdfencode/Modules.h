// The modes that need the packaging or the preview library live in modules of the tool: shared
// objects installed beside it (jdfencode-<name>.so in lib/<arch>/jdfencode), loaded only by a
// command line that needs them. Encoding and checking thus never load those libraries and what
// they need (libcurl, cairo, pango, fontconfig and theirs).
#pragma once

#include <memory>

#include "Command.h"

namespace vyr {
namespace tools {

// The command of a mode in a module, from the module's file (found relative to the tool, as
// installed or in the build tree). Throws ToolError (kExitFailed) with the loader's reason
// when it cannot be loaded.
std::unique_ptr<Command> loadCommand(ModuleCommand const& command);

}  // namespace tools
}  // namespace vyr

// Defines the factory that a module exports for the Command class C of one of its modes.
#define JDFENCODE_MODULE_COMMAND(factory, C)                                           \
    extern "C" __attribute__((visibility("default"))) vyr::tools::Command* factory() \
    {                                                                                  \
        return new C();                                                                \
    }
