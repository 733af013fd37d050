// Benchmarks of the encoder: encode time per ticket against the DOM floor of the same document,
// scaling with the page program, peak memory of jdfencode and throughput on several threads.
//
//   jdfencoder_bench [--check] [--no-memory] [--jdfencode=PATH] [Google Benchmark flags]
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
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "DomFloor.h"
#include "TicketGenerator.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"

#ifndef JDFBENCH_JDFENCODE_PATH
#error "JDFBENCH_JDFENCODE_PATH must be set by the build"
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

// CPU time of the calling thread, in microseconds.
double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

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
    double encodeTotal = 0;
    double floorTotal = 0;
    for (auto _ : state) {
        double const t0 = threadCpuMicroseconds();
        if (!encoder->encode(c.name, data.ticket, document)) {
            state.SkipWithError("encode failed");
            break;
        }
        double const t1 = threadCpuMicroseconds();
        std::string text = floor.roundTrip(document);
        double const t2 = threadCpuMicroseconds();
        benchmark::DoNotOptimize(text.data());
        encodeTotal += t1 - t0;
        floorTotal += t2 - t1;
    }
    double const jobs = static_cast<double>(state.iterations());
    if (jobs == 0) return;
    state.counters["encode_us"] = encodeTotal / jobs;
    state.counters["floor_us"] = floorTotal / jobs;
    state.counters["ratio_pct"] = 100.0 * encodeTotal / floorTotal;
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

std::vector<int> const kThreadCounts = {1, 2, 4, 8};

void registerBenchmarks()
{
    for (Case const& c : cases()) {
        benchmark::RegisterBenchmark(("Encode/" + c.name).c_str(), caseBenchmark, c)
            ->Unit(benchmark::kMicrosecond);
    }
    Case const& full = cases()[1];
    auto* threads = benchmark::RegisterBenchmark("Threads/full", threadsBenchmark, full);
    threads->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
    for (int n : kThreadCounts) threads->Threads(n);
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
            runs_[baseName(run)] = run;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    Run const* find(std::string const& name) const
    {
        auto it = runs_.find(name);
        return it == runs_.end() ? nullptr : &it->second;
    }

private:
    static std::string baseName(Run const& run)
    {
        std::string name = run.run_name.str();
        return name;
    }
    std::map<std::string, Run> runs_;
};

// ---- memory of jdfencode ----

struct MemoryResult {
    long peakKiB = 0;
    long long documentBytes = 0;
};

std::string tempPath(std::string const& suffix)
{
    char const* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") +
                          "/jdfencoder-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    close(fd);
    std::string base(name.data());
    std::remove(base.c_str());
    return base + suffix;
}

// Runs jdfencode on a ticket and returns its peak resident size and the size of the document.
bool measureJdfencode(std::string const& jdfencode, std::string const& json, MemoryResult& result)
{
    std::string const ticketPath = tempPath(".json");
    std::string const outputPath = ticketPath.substr(0, ticketPath.size() - 5) + ".jdf";
    {
        std::ofstream out(ticketPath, std::ios::binary);
        out << json;
        if (!out) return false;
    }
    std::vector<std::string> args = {jdfencode, "-o", outputPath, ticketPath};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    bool ok = posix_spawn(&pid, jdfencode.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    if (ok) {
        int status = 0;
        rusage usage{};
        ok = wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
        result.peakKiB = usage.ru_maxrss;  // kibibytes on Linux
        struct stat info {};
        ok = ok && stat(outputPath.c_str(), &info) == 0;
        result.documentBytes = info.st_size;
    }
    std::remove(ticketPath.c_str());
    std::remove(outputPath.c_str());
    return ok;
}

// ---- summary ----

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
    if (perRange.count(kScalingSmall) && perRange.count(kScalingLarge)) {
        summary.target("time per range, 100000 ranges / 1000 ranges",
                       perRange[kScalingLarge] / perRange[kScalingSmall],
                       perRange[kScalingLarge] <= 1.3 * perRange[kScalingSmall], "<= 1.3");
    }

    auto const* one = reporter.find("Threads/full/process_time/real_time/threads:1");
    if (one != nullptr) {
        double const jobs1 = one->counters.at("items_per_second").value;
        for (int n : kThreadCounts) {
            auto const* run = reporter.find("Threads/full/process_time/real_time/threads:" +
                                            std::to_string(n));
            if (run == nullptr) continue;
            double const speedup = run->counters.at("items_per_second").value / jobs1;
            std::printf("  jobs per second on %d thread(s): %.0f (%.2f times one thread)\n", n,
                        run->counters.at("items_per_second").value, speedup);
            if (n == 8) summary.target("jobs per second, 8 threads / 1 thread", speedup,
                                       speedup >= 6.0, ">= 6");
        }
    }

    if (!measureMemory) return;
    std::printf("\nPeak resident size of jdfencode (%s)\n", jdfencode.c_str());
    MemoryResult base;
    if (!measureJdfencode(jdfencode, jdfbench::emptyTicketJson(), base)) {
        std::printf("  jdfencode could not be run; memory not measured\n");
        return;
    }
    std::printf("  %-14s %10s %14s %16s\n", "ticket", "peak (KiB)", "document (B)",
                "above {} per range (B)");
    std::printf("  %-14s %10ld %14lld %16s\n", "empty", base.peakKiB, base.documentBytes, "");
    std::map<int, MemoryResult> measured;
    for (int n : {kScalingSmall, kScalingLarge}) {
        MemoryResult m;
        if (!measureJdfencode(jdfencode, jdfbench::pageProgramTicketJson(n), m)) {
            std::printf("  ranges:%d: jdfencode failed\n", n);
            continue;
        }
        measured[n] = m;
        double const perRangeBytes = (m.peakKiB - base.peakKiB) * 1024.0 / n;
        std::printf("  ranges:%-7d %10ld %14lld %16.0f\n", n, m.peakKiB, m.documentBytes,
                    perRangeBytes);
    }
    if (measured.count(kScalingSmall) && measured.count(kScalingLarge)) {
        MemoryResult const& small = measured[kScalingSmall];
        MemoryResult const& large = measured[kScalingLarge];
        double const smallPerRange = (small.peakKiB - base.peakKiB) / double(kScalingSmall);
        double const largePerRange = (large.peakKiB - base.peakKiB) / double(kScalingLarge);
        summary.target("peak memory above {} per range, 100000 / 1000 ranges",
                       largePerRange / smallPerRange, largePerRange <= 1.3 * smallPerRange,
                       "<= 1.3");
        double const factor = large.peakKiB * 1024.0 / large.documentBytes;
        summary.target("peak memory / document size, 100000 ranges", factor, factor <= 10.0,
                       "<= 10");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = false;
    bool measureMemory = true;
    std::string jdfencode = JDFBENCH_JDFENCODE_PATH;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--no-memory") == 0) {
            measureMemory = false;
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

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Summary summary;
    printSummary(reporter, measureMemory, jdfencode, summary);
    benchmark::Shutdown();
    xercesc::XMLPlatformUtils::Terminate();
    return check && summary.missed ? 1 : 0;
}
