// The exit statuses of jdfencode: one table for every mode. --help, the manual page's EXIT STATUS
// section and its test all come from it; each status means one thing whatever the mode.
#pragma once

#include <string>

namespace vyr {
namespace tools {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;
constexpr int kExitHttpError = 4;
constexpr int kExitNotJmf = 5;
constexpr int kExitTimedOut = 6;
constexpr int kExitUnreachable = 7;
constexpr int kExitCheckErrors = 8;
constexpr int kExitJobAborted = 9;
constexpr int kExitJobRemoved = 10;
constexpr int kExitNoEntry = 11;
constexpr int kExitLeftOut = 12;
constexpr int kExitInterrupted = 130;

struct ExitStatusEntry {
    int status;
    char const* name;
    char const* meaning;
};

constexpr ExitStatusEntry kExitStatuses[] = {
    {kExitOk, "done",
     "done: encoded, printed, drawn, checked with no error left, the device accepted the "
     "command, a waited-for job Completed"},
    {kExitFailed, "failed",
     "failed on our side: the encoder, the drawing or the packaging failed, the output could "
     "not be written, memory ran out"},
    {kExitUsage, "usage",
     "usage error, or input that cannot be read / is invalid (ticket, document, schema that "
     "cannot be loaded, malformed URL)"},
    {kExitRefused, "refused",
     "the device refused (a JMF ReturnCode other than 0, or it does not support the message "
     "asked for)"},
    {kExitHttpError, "http-error", "the device answered with an HTTP error status"},
    {kExitNotJmf, "not-jmf",
     "the device's answer is not a JMF Response to our message (not HTTP, malformed HTTP, not "
     "XML, not JMF, another refID, a QueueStatus without its Queue)"},
    {kExitTimedOut, "timed-out",
     "timed out (no connection or no progress within --timeout, or the whole exchange / the "
     "whole wait beyond its bound)"},
    {kExitUnreachable, "unreachable",
     "the device cannot be reached (connection refused, unknown host, certificate not trusted, "
     "connection lost)"},
    {kExitCheckErrors, "check-errors", "--check: the document has errors"},
    {kExitJobAborted, "job-aborted", "a waited-for job ended Aborted"},
    {kExitJobRemoved, "job-removed",
     "a waited-for job was removed, or left the queue without completing"},
    {kExitNoEntry, "no-entry",
     "the device has no queue entry of that QUEUEENTRYID (--status, --wait)"},
    {kExitLeftOut, "left-out",
     "--to-ticket --strict: the document holds what the ticket leaves out (nothing written)"},
    {kExitInterrupted, "interrupted",
     "interrupted (Ctrl-C) while waiting; the job is left on the device"},
};

// The table as the help's footer: "Exit status:" and a line per status.
inline std::string exitStatusHelp()
{
    std::string help = "Exit status:";
    for (ExitStatusEntry const& entry : kExitStatuses) {
        std::string const number = std::to_string(entry.status);
        help += "\n  " + number + std::string(5 - number.size(), ' ') + entry.meaning;
    }
    return help;
}

}  // namespace tools
}  // namespace vyr
