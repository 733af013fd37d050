/*
 * Turns the description of a module into a live Command: it derives the shared object's path from
 * the running executable, loads it, looks up the factory by name and calls it. A failure to load
 * or to find the factory becomes one ToolError that carries the loader's reason.
 */
#include "Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#if !defined(JDFENCODE_MODULES_FROM_TOOL) || !defined(JDFENCODE_MODULES_FROM_BUILT_TOOL)
#error "JDFENCODE_MODULES_FROM_TOOL and JDFENCODE_MODULES_FROM_BUILT_TOOL must be set by the build"
#endif

namespace vyr {
namespace tools {

namespace {

namespace fs = std::filesystem;

// The module's file: beside the installed tool, else beside the tool in the build tree.
fs::path moduleFile(char const* module)
{
    std::string const name = std::string("jdfencode-") + module + ".so";
    std::error_code error;
    fs::path const tool = fs::canonical("/proc/self/exe", error).parent_path();
    fs::path const installed = (tool / JDFENCODE_MODULES_FROM_TOOL / name).lexically_normal();
    fs::path const built = (tool / JDFENCODE_MODULES_FROM_BUILT_TOOL / name).lexically_normal();
    // The installed file wins when both exist. When neither does, its path is still returned, so
    // that the load error names the installed place.
    return !fs::exists(installed, error) && fs::exists(built, error) ? built : installed;
}

}  // namespace

std::unique_ptr<Command> loadCommand(ModuleCommand const& command)
{
    fs::path const file = moduleFile(command.module);
    // Never unloaded: the command's code must outlive it.
    void* const handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A null handle must not reach dlsym, which could search the symbols already loaded and
    // replace dlopen's error.
    void* const factory = handle == nullptr ? nullptr : ::dlsym(handle, command.factory);
    if (factory == nullptr) {
        // Read once into a variable, because dlerror clears the message it returns.
        char const* const reason = ::dlerror();
        throw ToolError(kExitFailed, "cannot load the " + std::string(command.module) +
                                         " module of jdfencode, which is installed with it: " +
                                         (reason != nullptr ? reason : file.string()));
    }
    return std::unique_ptr<Command>(reinterpret_cast<Command* (*)()>(factory)());
}

}  // namespace tools
}  // namespace vyr
