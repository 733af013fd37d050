// What every mode of jdfencode shares: reading its input within a size limit, encoding a JSON
// ticket, writing its output in one piece, and the failure that ends the tool.
#pragma once

#include <signal.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "ExitStatus.h"

namespace vyr {
namespace tools {

// Input files and tickets larger than this are refused unless --max-input-size raises it.
constexpr std::size_t kDefaultMaxInputMiB = 256;

// A failure that ends the tool: its message (without the "jdfencode: " prefix) and its exit
// status (ExitStatus.h). main is the one place that reports it.
class ToolError : public std::runtime_error {
public:
    ToolError(int status, std::string const& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// The system's text for an errno value.
std::string systemError(int error);

// The whole text of a file, or of standard input for "-"; what names the input in messages
// ("the ticket", "the document"). Throws ToolError (kExitUsage) when it cannot be read or holds
// more than maxBytes.
std::string readInput(std::string const& path, std::size_t maxBytes, char const* what);

struct EncodeOptions {
    std::string jobId;       // the encoder's job identifier (the ticket's path)
    bool trace = false;      // print every trace record on standard error
    bool seedZFoldLimit = false;
    int zfoldLimit = 0;
};

// Lets the allocator keep the memory that one job frees for the next allocations of the
// process, instead of returning it to the system and taking fresh pages again (each a page
// fault): large blocks come from the heap rather than from maps of their own, and the heap
// is not trimmed. For a process that encodes one job and ends; the peak stays the same.
void keepFreedMemoryForReuse();

// The name of a path in messages: "standard input" for "-".
std::string inputName(std::string const& path);

// Encodes a JSON ticket text. The text is consumed (released before the job is encoded).
// Throws ToolError: kExitUsage for an invalid ticket, kExitFailed when the encoder fails.
std::string encodeTicketText(std::string&& text, EncodeOptions const& options);

// Warns on standard error when SOURCE_DATE_EPOCH is set but is not a time stamp the documents
// can carry (it is then ignored).
void warnAboutSourceDateEpoch();

// An output that appears whole or not at all. A file is written beside its target under a
// temporary name and renamed over it by commit(); until then, and whenever writing fails, the
// target stays as it was and the temporary file is removed. A symbolic link keeps pointing at
// the new file. "-" is standard output; a device or pipe (/dev/null) is written directly.
// Opening checks that the target's folder can be written, so that a bad path is found before
// any work is done, and refuses (kExitUsage) a target that is the same file as one of the
// inputs ("-": standard input), through links too. The temporary file is removed on the
// signals of removeTemporaryFilesOnSignals.
class OutputFile {
public:
    explicit OutputFile(std::string path, std::initializer_list<std::string> inputs = {});
    ~OutputFile();
    OutputFile(OutputFile const&) = delete;
    OutputFile& operator=(OutputFile const&) = delete;

    void write(char const* data, std::size_t size);
    void write(std::string const& text) { write(text.data(), text.size()); }
    void commit();
    std::string const& path() const { return path_; }

private:
    [[noreturn]] void fail(std::string const& reason);
    void discard();

    std::string path_;
    std::string target_;     // the file that commit() replaces
    std::string temporary_;  // written until commit()
    int fd_ = -1;
    bool ownsFd_ = false;
    bool committed_ = false;
};

// Standard output as the modes print to it (std::cout): while it lives, what std::cout is given
// goes to the descriptor in blocks, and the reason of the first write that fails is kept, so
// that a run whose output was lost does not end as done (main).
class StandardOutput {
public:
    StandardOutput();
    ~StandardOutput();  // std::cout written out and given its own buffer again
    StandardOutput(StandardOutput const&) = delete;
    StandardOutput& operator=(StandardOutput const&) = delete;

    // Writes what std::cout holds; the errno of the first write that failed, 0 when none did.
    int finish();

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::streambuf* previous_;
};

// On SIGINT, SIGTERM and SIGHUP (those not ignored when the tool starts) the temporary files of
// the outputs are removed before the tool ends by the signal as it would without a handler.
void removeTemporaryFilesOnSignals();

// Installs the action for the signal unless the signal is ignored, so that an ignore the tool
// inherited (a shell ignores SIGINT for a job in the background) is kept: every handler of the
// tool is installed through it. The action in place goes to previous; false when the action
// was not installed.
bool catchSignal(int signal, struct sigaction const& action, struct sigaction& previous);

}  // namespace tools
}  // namespace vyr
