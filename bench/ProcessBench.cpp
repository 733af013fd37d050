// Whole processes side by side: jdfencode encoding a page program ticket into a file (with and
// without the document layer's faulting threads: JDFENC_PREFAULT=0), jdfencode --to-ticket
// reading that document back into a JSON ticket, a program that only parses the document into a
// Xerces-C DOM (jdfbench_domparse), and jdfencode drawing the preview of the ticket and of the
// document, all timed from start to end with their peak resident size. The runs take turns, so
// that a change of load on the machine hits all alike; each figure is the median of the runs.
#include "ProcessBench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Measure.h"
#include "TicketGenerator.h"

#ifndef JDFBENCH_TMP_DIR
#error "JDFBENCH_TMP_DIR must be set by the build"
#endif

namespace jdfbench {

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t const n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A private temporary folder under TMPDIR (or the build tree), removed with what it holds.
struct Scratch {
    std::string path;
    Scratch()
    {
        char const* tmp = std::getenv("TMPDIR");
        bool const inTmpDir = tmp != nullptr && *tmp != 0;
        if (!inTmpDir) ::mkdir(JDFBENCH_TMP_DIR, 0777);
        path = std::string(inTmpDir ? tmp : JDFBENCH_TMP_DIR) + "/jdfencoder-process-XXXXXX";
        if (mkdtemp(path.data()) == nullptr) path.clear();
    }
    ~Scratch()
    {
        for (char const* name : {"/ticket.json", "/ticket.jdf", "/figures", "/preview.svg", "/read.json"}) {
            std::remove((path + name).c_str());
        }
        if (!path.empty()) rmdir(path.c_str());
    }
    std::string file(char const* name) const { return path + name; }
};

// The --max-input-size that lets the tool read a file whole (MiB), or "" when the file is missing.
std::string inputLimitOf(std::string const& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string();
    return std::to_string(static_cast<long long>(info.st_size >> 20) + 64);
}

// The runs of one process, in the order they were made.
struct Series {
    std::vector<double> wall;
    std::vector<double> peak;

    // False when the run failed.
    bool add(ProcessFigures const& figures)
    {
        if (figures.peakKiB < 0) return false;
        wall.push_back(figures.wallSeconds);
        peak.push_back(static_cast<double>(figures.peakKiB));
        return true;
    }
};

// The figures of one page program size, or false when a run failed.
bool measure(ProcessOptions const& options, int ranges, ProcessResult& result)
{
    Scratch scratch;
    if (scratch.path.empty()) return false;
    std::string const ticket = scratch.file("/ticket.json");
    std::string const document = scratch.file("/ticket.jdf");
    std::string const figures = scratch.file("/figures");
    std::string const picture = scratch.file("/preview.svg");
    std::string const readBack = scratch.file("/read.json");
    {
        std::ofstream out(ticket, std::ios::binary);
        out << pageProgramTicketJson(ranges);
        if (!out) return false;
    }
    // Large enough for the largest ticket: more a range than pageProgramTicketJson writes of one.
    std::string const maxInput = std::to_string(static_cast<long long>(ranges) / 2000 + 64);
    Series tool, unfaulted, read, parse, ofTicket, ofJdf;
    for (int run = 0; run < options.runs; ++run) {
        if (!unfaulted.add(runProcess({"/usr/bin/env", "JDFENC_PREFAULT=0", options.jdfencode,
                                       "--max-input-size", maxInput, "-o", document, ticket},
                                      figures)) ||
            !tool.add(runProcess(
                {options.jdfencode, "--max-input-size", maxInput, "-o", document, ticket}, figures)))
            return false;
        std::string const maxDocument = inputLimitOf(document);
        bool const ran =
            read.add(runProcess({options.jdfencode, "--max-input-size", maxDocument, "--to-ticket",
                                 "-o", readBack, document},
                                figures)) &&
            parse.add(runProcess(
                {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/null", options.domParse, document},
                figures)) &&
            ofTicket.add(runProcess(
                {options.jdfencode, "--max-input-size", maxInput, "--preview", picture, ticket},
                figures)) &&
            ofJdf.add(runProcess({options.jdfencode, "--max-input-size", maxDocument, "--preview",
                                  picture, "--from-jdf", document},
                                 figures));
        if (!ran) return false;
    }
    struct stat info {};
    if (stat(document.c_str(), &info) != 0) return false;
    result.ranges = ranges;
    result.documentBytes = info.st_size;
    result.toolSeconds = median(tool.wall);
    result.toolPeakKiB = median(tool.peak);
    result.unfaultedSeconds = median(unfaulted.wall);
    result.unfaultedPeakKiB = median(unfaulted.peak);
    result.readSeconds = median(read.wall);
    result.readPeakKiB = median(read.peak);
    result.parseSeconds = median(parse.wall);
    result.parsePeakKiB = median(parse.peak);
    result.previewTicketSeconds = median(ofTicket.wall);
    result.previewTicketPeakKiB = median(ofTicket.peak);
    result.previewJdfSeconds = median(ofJdf.wall);
    result.previewJdfPeakKiB = median(ofJdf.peak);
    return true;
}

}  // namespace

std::vector<ProcessResult> measureProcesses(ProcessOptions const& options)
{
    std::printf("\nWhole processes: jdfencode -o FILE against a DOM parse of FILE (%s),\n"
                "jdfencode --preview of the ticket and of FILE, and jdfencode --to-ticket FILE; wall\n"
                "time and peak resident size, medians of %d runs taking turns\n",
                options.domParse.c_str(), options.runs);
    std::printf("  %-9s %13s %11s %11s %11s %11s %7s %7s\n", "ranges", "document (B)",
                "jdfencode s", "KiB", "DOM parse s", "KiB", "time", "peak");
    std::printf("  %-9s %13s %11s %11s %11s %11s %7s %7s %7s\n", "", "", "ticket pv s", "KiB",
                "JDF pv s", "KiB", "/encode", "/parse", "peak");
    std::printf("  %-9s %13s %11s %11s %11s %11s %7s %7s\n", "", "", "to-ticket s", "KiB", "", "",
                "/parse", "peak");
    std::printf("  %-9s %13s %11s %11s %11s %11s %7s %7s\n", "", "", "no prefault", "KiB", "", "",
                "/encode", "peak");
    std::vector<ProcessResult> results;
    for (int ranges : options.ranges) {
        ProcessResult r;
        if (!measure(options, ranges, r)) {
            std::printf("  %-9d could not be measured\n", ranges);
            continue;
        }
        std::printf("  %-9d %13lld %11.3f %11.0f %11.3f %11.0f %7.2f %7.2f\n", ranges,
                    r.documentBytes, r.toolSeconds, r.toolPeakKiB, r.parseSeconds,
                    r.parsePeakKiB, r.toolSeconds / r.parseSeconds,
                    r.toolPeakKiB / r.parsePeakKiB);
        std::printf("  %-9s %13s %11.3f %11.0f %11.3f %11.0f %7.2f %7.2f %7.2f\n", "", "",
                    r.previewTicketSeconds, r.previewTicketPeakKiB, r.previewJdfSeconds,
                    r.previewJdfPeakKiB, r.previewTicketSeconds / r.toolSeconds,
                    r.previewJdfSeconds / r.parseSeconds, r.previewJdfPeakKiB / r.parsePeakKiB);
        std::printf("  %-9s %13s %11.3f %11.0f %11s %11s %7.2f %7.2f\n", "", "", r.readSeconds,
                    r.readPeakKiB, "", "", r.readSeconds / r.parseSeconds,
                    r.readPeakKiB / r.parsePeakKiB);
        std::printf("  %-9s %13s %11.3f %11.0f %11s %11s %7.2f %7.2f\n", "", "",
                    r.unfaultedSeconds, r.unfaultedPeakKiB, "", "",
                    r.unfaultedSeconds / r.toolSeconds, r.unfaultedPeakKiB / r.toolPeakKiB);
        std::fflush(stdout);
        results.push_back(r);
    }
    return results;
}

}  // namespace jdfbench
