// Whole-process figures of jdfencode (encoding, with and without the document layer's faulting
// threads, reading the document back with --to-ticket, and the previews of the ticket and of
// that document) against a DOM parse of the document it writes.
#pragma once

#include <string>
#include <vector>

namespace jdfbench {

struct ProcessOptions {
    std::string jdfencode;
    std::string domParse;  // the DOM parse program (jdfbench_domparse)
    std::vector<int> ranges;
    int runs = 3;
};

// Medians of the runs for one page program size.
struct ProcessResult {
    int ranges = 0;
    long long documentBytes = 0;
    double toolSeconds = 0;
    double toolPeakKiB = 0;
    double parseSeconds = 0;
    double parsePeakKiB = 0;
    double previewTicketSeconds = 0;  // jdfencode --preview FILE TICKET
    double previewTicketPeakKiB = 0;
    double previewJdfSeconds = 0;     // jdfencode --preview FILE --from-jdf DOC
    double previewJdfPeakKiB = 0;
    double readSeconds = 0;           // jdfencode --to-ticket of the document
    double readPeakKiB = 0;
    double unfaultedSeconds = 0;      // jdfencode -o FILE with JDFENC_PREFAULT=0
    double unfaultedPeakKiB = 0;
};

// Runs the programs on a page program ticket of each size and prints a table of the figures;
// sizes that could not be measured are left out of the result.
std::vector<ProcessResult> measureProcesses(ProcessOptions const& options);

}  // namespace jdfbench
