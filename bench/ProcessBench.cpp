// Whole processes side by side: jdfencode encoding a page program ticket into a file, jdfencode
// --to-ticket reading that document back into a JSON ticket, and a program that only parses the
// document into a Xerces-C DOM (jdfbench_domparse), all timed from start to end with their peak
// resident size. The runs take turns, encode, read back, parse, so that a change of load on the
// machine hits all alike; each figure is the median of the runs.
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
        for (char const* name : {"/ticket.json", "/ticket.jdf", "/figures", "/read.json"}) {
            std::remove((path + name).c_str());
        }
        if (!path.empty()) rmdir(path.c_str());
    }
    std::string file(char const* name) const { return path + name; }
};

// The figures of one page program size, or false when a run failed.
bool measure(ProcessOptions const& options, int ranges, ProcessResult& result)
{
    Scratch scratch;
    if (scratch.path.empty()) return false;
    std::string const ticket = scratch.file("/ticket.json");
    std::string const document = scratch.file("/ticket.jdf");
    std::string const figures = scratch.file("/figures");
    {
        std::ofstream out(ticket, std::ios::binary);
        out << pageProgramTicketJson(ranges);
        if (!out) return false;
    }
    // Large enough for the largest ticket (about 350 bytes a range).
    std::string const maxInput = std::to_string(static_cast<long long>(ranges) / 2000 + 64);
    // And for the largest document (about 600 bytes a range).
    std::string const maxDocument = std::to_string(static_cast<long long>(ranges) / 1000 + 64);
    std::string const readBack = scratch.file("/read.json");
    std::vector<double> toolWall, toolPeak, parseWall, parsePeak, readWall, readPeak;
    for (int run = 0; run < options.runs; ++run) {
        ProcessFigures const tool = runProcess(
            {options.jdfencode, "--max-input-size", maxInput, "-o", document, ticket}, figures);
        if (tool.peakKiB < 0) return false;
        ProcessFigures const read = runProcess(
            {options.jdfencode, "--max-input-size", maxDocument, "--to-ticket", "-o", readBack, document},
            figures);
        if (read.peakKiB < 0) return false;
        ProcessFigures const parse = runProcess(
            {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/null", options.domParse, document},
            figures);
        if (parse.peakKiB < 0) return false;
        toolWall.push_back(tool.wallSeconds);
        toolPeak.push_back(static_cast<double>(tool.peakKiB));
        parseWall.push_back(parse.wallSeconds);
        parsePeak.push_back(static_cast<double>(parse.peakKiB));
        readWall.push_back(read.wallSeconds);
        readPeak.push_back(static_cast<double>(read.peakKiB));
    }
    struct stat info {};
    if (stat(document.c_str(), &info) != 0) return false;
    result.ranges = ranges;
    result.documentBytes = info.st_size;
    result.toolSeconds = median(toolWall);
    result.toolPeakKiB = median(toolPeak);
    result.parseSeconds = median(parseWall);
    result.parsePeakKiB = median(parsePeak);
    result.readSeconds = median(readWall);
    result.readPeakKiB = median(readPeak);
    return true;
}

}  // namespace

std::vector<ProcessResult> measureProcesses(ProcessOptions const& options)
{
    std::printf("\nWhole processes: jdfencode -o FILE and jdfencode --to-ticket FILE against a DOM\n"
                "parse of FILE (%s); wall time and peak resident size, medians of %d runs taking\n"
                "turns\n",
                options.domParse.c_str(), options.runs);
    std::printf("  %-9s %13s %11s %11s %11s %11s %11s %11s %7s %7s %7s %7s\n", "ranges",
                "document (B)", "jdfencode s", "KiB", "to-ticket s", "KiB", "DOM parse s", "KiB",
                "time", "peak", "read", "peak");
    std::vector<ProcessResult> results;
    for (int ranges : options.ranges) {
        ProcessResult r;
        if (!measure(options, ranges, r)) {
            std::printf("  %-9d could not be measured\n", ranges);
            continue;
        }
        std::printf("  %-9d %13lld %11.3f %11.0f %11.3f %11.0f %11.3f %11.0f %7.2f %7.2f %7.2f %7.2f\n",
                    ranges, r.documentBytes, r.toolSeconds, r.toolPeakKiB, r.readSeconds,
                    r.readPeakKiB, r.parseSeconds, r.parsePeakKiB, r.toolSeconds / r.parseSeconds,
                    r.toolPeakKiB / r.parsePeakKiB, r.readSeconds / r.parseSeconds,
                    r.readPeakKiB / r.parsePeakKiB);
        std::fflush(stdout);
        results.push_back(r);
    }
    return results;
}

}  // namespace jdfbench
