// Benchmarks of the encoder: encode time per ticket against the DOM floor of the same document,
// scaling with the page program, peak memory of jdfencode and throughput on several threads.
//
//   jdfencoder_bench [--check] [--no-memory] [--no-processes] [--process-ranges=N,N,...]
//                    [--process-runs=N] [--jdfencode=PATH] [Google Benchmark flags]
//
// After the benchmarks a summary gives the figures that hold from machine to machine (ratios)
// and whether each target is met; with --check the exit status is 1 when one is missed.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "DomFloor.h"
#include "Measure.h"
#include "ProcessBench.h"
#include "TicketGenerator.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"

#ifndef JDFBENCH_JDFENCODE_PATH
#error "JDFBENCH_JDFENCODE_PATH must be set by the build"
#endif
#ifndef JDFBENCH_DOMPARSE_PATH
#error "JDFBENCH_DOMPARSE_PATH must be set by the build"
#endif

extern char** environ;

namespace {

using vyr::ctlrsvc::jdfencoder::IJDFEncoder;
using vyr::iface::ticketsettingsi::TicketSettings;

// ---- cases ----

struct Case {
    std::string name;
    int ranges;  // page program ranges; 0 for the tickets without a page program
    std::function<std::string()> json;
};

std::vector<int> const kRangeCounts = {10, 100, 1000, 10000, 100000};
// Page program sizes compared for scaling (time and memory per range).
constexpr int kScalingSmall = 1000;
constexpr int kScalingLarge = 100000;

std::vector<Case> makeCases()
{
    std::vector<Case> cases = {
        {"empty", 0, jdfbench::emptyTicketJson},
        {"full", 0, jdfbench::fullTicketJson},
    };
    for (int n : kRangeCounts) {
        cases.push_back({"ranges:" + std::to_string(n), n, [n] {
                             return jdfbench::pageProgramTicketJson(n);
                         }});
    }
    return cases;
}

std::vector<Case> const& cases()
{
    static std::vector<Case> const all = makeCases();
    return all;
}

// The ticket of a case and the document that the encoder writes for it, made on first use.
struct CaseData {
    TicketSettings ticket;
    std::string document;
};

CaseData const& caseData(Case const& c)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CaseData>> data;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<CaseData>& slot = data[c.name];
    if (!slot) {
        auto made = std::make_unique<CaseData>();
        made->ticket = vyr::tools::readTicketJson(c.json());
        if (!IJDFEncoder::Create()->encode(c.name, made->ticket, made->document)) {
            throw std::runtime_error("the encoder failed on the ticket " + c.name);
        }
        slot = std::move(made);
    }
    return *slot;
}

// ---- benchmarks ----

// One job per iteration: the encode, then the DOM floor of the document it wrote. The two take
// turns so that a change of load on the machine hits both alike and their ratio stays sound.
// Counters: encode_us and floor_us (CPU time per job), ratio_pct (100 * encode / floor) and
// doc_bytes.
void caseBenchmark(benchmark::State& state, Case const& c)
{
    CaseData const& data = caseData(c);
    std::shared_ptr<IJDFEncoder> encoder = IJDFEncoder::Create();
    jdfbench::DomFloor floor;
    std::string document;
    jdfbench::Turns const t = jdfbench::timeInTurns(
        state, [&] { return encoder->encode(c.name, data.ticket, document); },
        [&] {
            std::string text = floor.roundTrip(document);
            benchmark::DoNotOptimize(text.data());
        },
        "encode failed");
    if (state.iterations() == 0) return;
    state.counters["encode_us"] = t.first;
    state.counters["floor_us"] = t.second;
    state.counters["ratio_pct"] = 100.0 * t.first / t.second;
    state.counters["doc_bytes"] = static_cast<double>(data.document.size());
}

// One encoder per thread, all on the full ticket: jobs per second is items_per_second.
void threadsBenchmark(benchmark::State& state, Case const& c)
{
    CaseData const& data = caseData(c);
    std::shared_ptr<IJDFEncoder> encoder = IJDFEncoder::Create();
    std::string document;
    for (auto _ : state) {
        if (!encoder->encode(c.name, data.ticket, document)) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(document.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The same with the DOM floor of the full ticket's document on each thread: how far the
// machine and the XML library let work of this kind scale, the yardstick for the encoder.
void threadsFloorBenchmark(benchmark::State& state, Case const& c)
{
    CaseData const& data = caseData(c);
    jdfbench::DomFloor floor;
    for (auto _ : state) {
        std::string text = floor.roundTrip(data.document);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

std::vector<int> const kThreadCounts = {1, 2, 4, 8};

void registerBenchmarks()
{
    for (Case const& c : cases()) {
        benchmark::RegisterBenchmark(("Encode/" + c.name).c_str(), caseBenchmark, c)
            ->Unit(benchmark::kMicrosecond);
    }
    Case const& full = cases()[1];
    auto* threads = benchmark::RegisterBenchmark("Threads/full", threadsBenchmark, full);
    auto* floors = benchmark::RegisterBenchmark("ThreadsFloor/full", threadsFloorBenchmark, full);
    for (auto* b : {threads, floors}) {
        b->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
        for (int n : kThreadCounts) b->Threads(n);
    }
}

// ---- results ----

// Keeps every run for the summary while the console shows them as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& reports) override
    {
        for (Run const& run : reports) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            runs_[run.run_name.str()] = run;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    Run const* find(std::string const& name) const
    {
        auto it = runs_.find(name);
        return it == runs_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Run> runs_;
};

// ---- memory of jdfencode ----

struct MemoryResult {
    long peakKiB = 0;       // jdfencode encoding the ticket
    long long documentBytes = 0;
    long floorPeakKiB = 0;  // a process that reads the document into a DOM and writes it again
};

// The runner: forks and executes the command, waits for it and writes its peak resident size
// and its wall time (from the fork to its end, in seconds).
int runPeakOf(std::string const& resultPath, char** command)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    double const wall = static_cast<double>(end.tv_sec - start.tv_sec) +
                        static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    std::ofstream out(resultPath, std::ios::trunc);
    out << usage.ru_maxrss << " " << wall << "\n";  // kibibytes on Linux; seconds
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

namespace jdfbench {

std::string selfPath()
{
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

// The peak resident size and wall time of a program; a peak of -1 when it could not be run or
// did not exit with status 0. A child inherits the high-water mark of the process it was forked
// from, so the program is started from a small runner process (this program in its --peak-of
// mode) rather than from the benchmark process, which holds the large tickets.
ProcessFigures runProcess(std::vector<std::string> const& command, std::string const& resultPath)
{
    ProcessFigures figures;
    std::vector<std::string> args = {selfPath(), "--peak-of=" + resultPath};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return figures;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return figures;
    std::ifstream in(resultPath);
    long peak = -1;
    double wall = 0;
    in >> peak >> wall;
    std::remove(resultPath.c_str());
    if (!in || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
    figures.peakKiB = peak;
    figures.wallSeconds = wall;
    return figures;
}

long peakResidentKiB(std::vector<std::string> const& command, std::string const& resultPath)
{
    return runProcess(command, resultPath).peakKiB;
}

}  // namespace jdfbench

namespace {

using jdfbench::peakResidentKiB;
using jdfbench::selfPath;

// Encodes the ticket with jdfencode in a private temporary directory, then reads the document
// back in a process of its own for the DOM floor.
bool measureTicketMemory(std::string const& jdfencode, std::string const& json,
                         MemoryResult& result)
{
    // Under TMPDIR when it is set, otherwise in the build tree.
    char const* tmp = std::getenv("TMPDIR");
    bool const inTmpDir = tmp != nullptr && *tmp != 0;
    if (!inTmpDir) ::mkdir(JDFBENCH_TMP_DIR, 0777);
    std::string pattern = std::string(inTmpDir ? tmp : JDFBENCH_TMP_DIR) + "/jdfencoder-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    std::string const ticketPath = pattern + "/ticket.json";
    std::string const documentPath = pattern + "/ticket.jdf";
    std::string const peakPath = pattern + "/peak";
    bool ok = false;
    {
        std::ofstream out(ticketPath, std::ios::binary);
        out << json;
        ok = static_cast<bool>(out);
    }
    if (ok) {
        result.peakKiB = peakResidentKiB({jdfencode, "-o", documentPath, ticketPath}, peakPath);
        struct stat info {};
        ok = result.peakKiB > 0 && stat(documentPath.c_str(), &info) == 0;
        result.documentBytes = ok ? info.st_size : 0;
    }
    if (ok) {
        result.floorPeakKiB =
            peakResidentKiB({selfPath(), "--dom-floor-of=" + documentPath}, peakPath);
        ok = result.floorPeakKiB > 0;
    }
    std::remove(ticketPath.c_str());
    std::remove(documentPath.c_str());
    rmdir(pattern.c_str());
    return ok;
}

// The child process of the memory floor: reads a document, parses and serialises it once.
int runDomFloorOf(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return 1;
    xercesc::XMLPlatformUtils::Initialize();
    std::size_t written = 0;
    {
        jdfbench::DomFloor floor;
        written = floor.roundTrip(text.str()).size();
    }
    xercesc::XMLPlatformUtils::Terminate();
    return written != 0 ? 0 : 1;
}

// ---- summary ----

struct RecordedTarget {
    std::string what;
    double value;
    bool met;
    std::string limit;
};

std::vector<RecordedTarget>& recordedTargets()
{
    static std::vector<RecordedTarget> targets;
    return targets;
}

}  // namespace

void jdfbench::recordTarget(std::string what, double value, bool met, std::string limit)
{
    recordedTargets().push_back({std::move(what), value, met, std::move(limit)});
}

namespace {

struct Summary {
    bool missed = false;

    void target(char const* what, double value, bool met, char const* limit)
    {
        std::printf("  %-58s %8.2f  %-8s %s\n", what, value, limit, met ? "met" : "MISSED");
        if (!met) missed = true;
    }
};

void printSummary(CollectingReporter const& reporter, bool measureMemory,
                  std::string const& jdfencode, Summary& summary)
{
    std::printf("\nSummary (ratios of CPU times per job; they hold from machine to machine)\n");
    std::printf("  %-14s %14s %12s %s\n", "case", "document (B)", "encode/floor", "target <= 1");
    std::map<int, double> perRange;  // ranges -> encode CPU time per range
    for (Case const& c : cases()) {
        auto const* run = reporter.find("Encode/" + c.name);
        if (run == nullptr) continue;
        double const encode = run->counters.at("encode_us").value;
        double const ratio = encode / run->counters.at("floor_us").value;
        auto const bytes = static_cast<long long>(run->counters.at("doc_bytes").value);
        bool const counted = c.name != "empty";
        bool const met = ratio <= 1.0;
        std::printf("  %-14s %14lld %12.2f %s\n", c.name.c_str(), bytes, ratio,
                    !counted ? "(not a target)" : met ? "met" : "MISSED");
        if (counted && !met) summary.missed = true;
        if (c.ranges > 0) perRange[c.ranges] = encode / c.ranges;
    }

    std::printf("\nTargets\n");
    for (RecordedTarget const& t : recordedTargets())
        summary.target(t.what.c_str(), t.value, t.met, t.limit.c_str());
    if (perRange.count(kScalingSmall) && perRange.count(kScalingLarge)) {
        summary.target("time per range, 100000 ranges / 1000 ranges",
                       perRange[kScalingLarge] / perRange[kScalingSmall],
                       perRange[kScalingLarge] <= 1.3 * perRange[kScalingSmall], "<= 1.3");
    }

    // Jobs per second by number of threads, of the encoder and of the DOM floor.
    auto jobsPerSecond = [&](char const* family, int threads) {
        std::string const name = std::string(family) + "/full/min_time:1.000/real_time/threads:";
        auto const* run = reporter.find(name + std::to_string(threads));
        return run != nullptr ? run->counters.at("items_per_second").value : 0.0;
    };
    if (jobsPerSecond("Threads", 1) > 0 && jobsPerSecond("ThreadsFloor", 1) > 0) {
        std::printf("  %-8s %16s %8s %22s %8s\n", "threads", "encode jobs/s", "speedup",
                    "DOM floor round trips/s", "speedup");
        for (int n : kThreadCounts) {
            double const jobs = jobsPerSecond("Threads", n);
            double const floors = jobsPerSecond("ThreadsFloor", n);
            std::printf("  %-8d %16.0f %8.2f %22.0f %8.2f\n", n, jobs,
                        jobs / jobsPerSecond("Threads", 1), floors,
                        floors / jobsPerSecond("ThreadsFloor", 1));
        }
        double const speedup = jobsPerSecond("Threads", 8) / jobsPerSecond("Threads", 1);
        summary.target("jobs per second, 8 threads / 1 thread", speedup, speedup >= 6.0, ">= 6");
    }

    if (!measureMemory) return;
    std::printf("\nPeak resident size: jdfencode encoding the ticket, and the DOM floor (a\n"
                "process that reads the document into a Xerces DOM and writes it again)\n");
    std::printf("  %-14s %14s %12s %12s %13s %9s\n", "ticket", "document (B)", "jdfencode",
                "DOM floor", "jdfencode/doc", "floor/doc");
    std::map<int, MemoryResult> measured;
    for (int n : {0, kScalingSmall, kScalingLarge}) {
        MemoryResult m;
        std::string const name = n == 0 ? "empty" : "ranges:" + std::to_string(n);
        std::string const json =
            n == 0 ? jdfbench::emptyTicketJson() : jdfbench::pageProgramTicketJson(n);
        if (!measureTicketMemory(jdfencode, json, m)) {
            std::printf("  %-14s could not be measured (jdfencode: %s)\n", name.c_str(),
                        jdfencode.c_str());
            summary.missed = true;
            return;
        }
        measured[n] = m;
        double const doc = static_cast<double>(m.documentBytes);
        std::printf("  %-14s %14lld %9ld KiB %8ld KiB %13.1f %9.1f\n", name.c_str(),
                    m.documentBytes, m.peakKiB, m.floorPeakKiB, m.peakKiB * 1024.0 / doc,
                    m.floorPeakKiB * 1024.0 / doc);
    }
    MemoryResult const& base = measured[0];
    MemoryResult const& small = measured[kScalingSmall];
    MemoryResult const& large = measured[kScalingLarge];
    // Per range: what the ranges add to the peak of the empty ticket.
    double const smallPerRange = (small.peakKiB - base.peakKiB) * 1024.0 / kScalingSmall;
    double const largePerRange = (large.peakKiB - base.peakKiB) * 1024.0 / kScalingLarge;
    std::printf("  peak above the empty ticket per range: %.0f B at %d ranges, %.0f B at %d\n",
                smallPerRange, kScalingSmall, largePerRange, kScalingLarge);
    summary.target("peak memory per range, 100000 ranges / 1000 ranges",
                   largePerRange / smallPerRange, largePerRange <= 1.3 * smallPerRange, "<= 1.3");
    double const factor = large.peakKiB * 1024.0 / large.documentBytes;
    summary.target("peak memory / document size, 100000 ranges", factor, factor <= 10.0,
                   "<= 10");
}

// Whole-process targets, each with the figure measured before the JSON reader, the records
// and the document layer were made lean (on the 15-core machine of docs/performance.md, loaded by other
// work: medians of 3 at 10 000 and 100 000 ranges, one run at 1 000 000).
constexpr int kProcessSmall = 10000;
constexpr int kProcessMiddle = 100000;
constexpr int kProcessLarge = 1000000;
constexpr double kBeforeTime100k = 1.76;
constexpr double kBeforePeak100k = 1.37;
constexpr double kBeforePeak1M = 1.37;
constexpr double kBeforePerRange = 0.97;
// The preview's, measured before it streamed its reading (the same machine and runs).
constexpr double kBeforePreviewTime100k = 1.34;
constexpr double kBeforePreviewPeak100k = 1.19;
constexpr double kBeforeTicketPreview100k = 3.30;
std::vector<int> const kProcessRanges = {kProcessSmall, kProcessMiddle, kProcessLarge};

// Sizes that could not be measured (left out of results) count as missed.
void printProcessSummary(std::vector<jdfbench::ProcessResult> const& results,
                         std::size_t asked, Summary& summary)
{
    auto find = [&](int ranges) -> jdfbench::ProcessResult const* {
        for (auto const& r : results) {
            if (r.ranges == ranges) return &r;
        }
        return nullptr;
    };
    auto target = [&](char const* what, double value, double limit, double before) {
        char label[80];
        std::snprintf(label, sizeof label, "%s (before %.2f)", what, before);
        char bound[16];
        std::snprintf(bound, sizeof bound, "<= %.2g", limit);
        summary.target(label, value, value <= limit, bound);
    };
    std::printf("\nWhole-process targets\n");
    auto const* small = find(kProcessSmall);
    auto const* middle = find(kProcessMiddle);
    auto const* large = find(kProcessLarge);
    if (middle != nullptr) {
        target("jdfencode / DOM parse, wall time, 100000 ranges",
               middle->toolSeconds / middle->parseSeconds, 0.75, kBeforeTime100k);
        target("jdfencode / DOM parse, peak memory, 100000 ranges",
               middle->toolPeakKiB / middle->parsePeakKiB, 1.1, kBeforePeak100k);
        target("preview of the document / DOM parse, wall time, 100000 ranges",
               middle->previewJdfSeconds / middle->parseSeconds, 1.0, kBeforePreviewTime100k);
        target("preview of the document / DOM parse, peak memory, 100000 ranges",
               middle->previewJdfPeakKiB / middle->parsePeakKiB, 0.25, kBeforePreviewPeak100k);
        target("preview of the ticket / jdfencode, wall time, 100000 ranges",
               middle->previewTicketSeconds / middle->toolSeconds, 1.5, kBeforeTicketPreview100k);
    }
    if (large != nullptr) {
        target("jdfencode / DOM parse, peak memory, 1000000 ranges",
               large->toolPeakKiB / large->parsePeakKiB, 1.1, kBeforePeak1M);
    }
    if (small != nullptr && large != nullptr) {
        // How much longer each range takes at 1 000 000 ranges than at 10 000.
        auto growth = [&](double jdfbench::ProcessResult::*seconds) {
            return ((*large).*seconds / large->ranges) / ((*small).*seconds / small->ranges);
        };
        target("jdfencode time per range, 1000000 / 10000 ranges",
               growth(&jdfbench::ProcessResult::toolSeconds), 1.2, kBeforePerRange);
        for (auto const& [what, seconds] :
             {std::pair{"preview of the ticket, time per range, 1000000 / 10000",
                        &jdfbench::ProcessResult::previewTicketSeconds},
              std::pair{"preview of the document, time per range, 1000000 / 10000",
                        &jdfbench::ProcessResult::previewJdfSeconds}}) {
            summary.target(what, growth(seconds), growth(seconds) <= 1.2, "<= 1.2");
        }
    }
    // Reading the document back: targets of their own, without an earlier figure.
    auto readTarget = [&](char const* what, double value, double limit) {
        char bound[16];
        std::snprintf(bound, sizeof bound, "<= %.2g", limit);
        summary.target(what, value, value <= limit, bound);
    };
    if (middle != nullptr) {
        readTarget("jdfencode --to-ticket / DOM parse, wall time, 100000 ranges",
                   middle->readSeconds / middle->parseSeconds, 0.5);
        readTarget("jdfencode --to-ticket / DOM parse, peak memory, 100000 ranges",
                   middle->readPeakKiB / middle->parsePeakKiB, 0.5);
    }
    if (small != nullptr && large != nullptr) {
        readTarget("jdfencode --to-ticket time per range, 1000000 / 10000 ranges",
                   (large->readSeconds / large->ranges) / (small->readSeconds / small->ranges), 1.2);
    }
    if (results.size() != asked) summary.missed = true;
}

std::vector<int> parseRanges(char const* text)
{
    std::vector<int> ranges;
    for (char const* p = text; *p != 0;) {
        char* end = nullptr;
        long const n = std::strtol(p, &end, 10);
        if (end == p || n <= 0) return {};
        ranges.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != 0) return {};
    }
    return ranges;
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = false;
    bool measureMemory = true;
    bool measureProcesses = true;
    jdfbench::ProcessOptions processes;
    processes.jdfencode = JDFBENCH_JDFENCODE_PATH;
    processes.domParse = JDFBENCH_DOMPARSE_PATH;
    processes.ranges = kProcessRanges;
    std::string& jdfencode = processes.jdfencode;
    std::vector<char*> rest;
    // The helper modes of the memory measurement, before anything else is loaded or made.
    if (argc >= 3 && std::strncmp(argv[1], "--peak-of=", 10) == 0) {
        return runPeakOf(argv[1] + 10, argv + 2);
    }
    if (argc == 2 && std::strncmp(argv[1], "--dom-floor-of=", 15) == 0) {
        return runDomFloorOf(argv[1] + 15);
    }
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--no-memory") == 0) {
            measureMemory = false;
        } else if (std::strcmp(argv[i], "--no-processes") == 0) {
            measureProcesses = false;
        } else if (std::strncmp(argv[i], "--process-ranges=", 17) == 0) {
            processes.ranges = parseRanges(argv[i] + 17);
            if (processes.ranges.empty()) {
                std::fprintf(stderr, "--process-ranges takes numbers separated by commas\n");
                return 2;
            }
        } else if (std::strncmp(argv[i], "--process-runs=", 15) == 0) {
            processes.runs = std::atoi(argv[i] + 15);
            if (processes.runs <= 0) {
                std::fprintf(stderr, "--process-runs takes a positive number\n");
                return 2;
            }
        } else if (std::strncmp(argv[i], "--jdfencode=", 12) == 0) {
            jdfencode = argv[i] + 12;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);

    xercesc::XMLPlatformUtils::Initialize();
    registerBenchmarks();
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

#ifndef NDEBUG
    std::fprintf(stderr, "note: this is not an optimised build (NDEBUG is not set); build with "
                         "./build.sh bench for figures that mean something\n");
#endif
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Summary summary;
    printSummary(reporter, measureMemory, jdfencode, summary);
    if (measureProcesses) {
        std::vector<jdfbench::ProcessResult> const results = jdfbench::measureProcesses(processes);
        printProcessSummary(results, processes.ranges.size(), summary);
    }
    benchmark::Shutdown();
    xercesc::XMLPlatformUtils::Terminate();
    return check && summary.missed ? 1 : 0;
}
