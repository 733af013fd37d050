// Benchmarks of the checking library on the encoder's documents of large page programs:
//
//   Check/ranges:N        both passes (the grammar loaded beforehand, as in a process that
//                         checks more than one document); counters check_ms, us_per_range
//   CheckRules/ranges:N   the rules pass alone (no schema)
//   Check/scaling         time per range at 100 000 ranges over that at 1 000 (against
//                         kScalingTarget), measured within one benchmark so that both see
//                         the same machine
//   CheckRules/part-selection
//                         the rules pass on a resource partitioned by SignatureName and
//                         SheetName (ten sheets a signature) whose link has a Part for each
//                         partition: time per partition at 100 000 partitions over that at
//                         10 000 (against kScalingTarget), both within one benchmark
//   CheckProcess/<document>/<grammar>
//                         whole processes of jdfencode --check on the empty ticket's document
//                         and on 2 000 and 20 000 ranges, the grammar read from the grammar
//                         file beside the schema (cache) or compiled (compiled: a copy of the
//                         schema without one, and no cache folder); counter median_s of
//                         kProcessRuns runs, each case against its target with the cache
//                         (kProcessCases)
//
// Wall-clock times: with a schema the check reads on two threads.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "Measure.h"
#include "TicketGenerator.h"
#include "jdfcheck/Check.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"

#ifndef JDFBENCH_SCHEMA_STAGE
#error "JDFBENCH_SCHEMA_STAGE must be set by the build"
#endif

extern char** environ;

namespace {

namespace check = vyr::ctlrsvc::jdfcheck;
namespace fs = std::filesystem;

constexpr int kSmall = 1000;
constexpr int kMiddle = 20000;
constexpr int kLarge = 100000;
constexpr double kScalingTarget = 1.3;

// The encoder's document of a page program of n ranges, made on first use.
std::string const& documentOf(int ranges)
{
    static std::mutex mutex;
    static std::map<int, std::string> documents;
    std::lock_guard<std::mutex> lock(mutex);
    std::string& document = documents[ranges];
    if (document.empty()) {
        auto const ticket = vyr::tools::readTicketJson(
            ranges == 0 ? jdfbench::emptyTicketJson() : jdfbench::pageProgramTicketJson(ranges));
        if (!vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create()->encode("bench", ticket, document)) {
            throw std::runtime_error("the encoder failed on " + std::to_string(ranges) + " ranges");
        }
    }
    return document;
}

check::Checker const& checker(bool schema)
{
    static check::Checker const withSchema(check::defaultSchemaDirectory());
    static check::Checker const rulesOnly("");
    return schema ? withSchema : rulesOnly;
}

double secondsOfCheck(bool schema, std::string const& document)
{
    auto const start = std::chrono::steady_clock::now();
    check::Report const report = checker(schema).check(document);
    benchmark::DoNotOptimize(report.errors);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void checkBenchmark(benchmark::State& state, bool schema, int ranges)
{
    if (schema && !checker(true).hasSchema()) {
        state.SkipWithError(("no schema: " + checker(true).schemaProblem()).c_str());
        return;
    }
    std::string const& document = documentOf(ranges);
    double total = 0;
    for (auto _ : state) {
        double const seconds = secondsOfCheck(schema, document);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    double const checks = static_cast<double>(state.iterations());
    if (checks == 0) return;
    state.counters["check_ms"] = 1e3 * total / checks;
    state.counters["us_per_range"] = 1e6 * total / checks / ranges;
    state.counters["doc_bytes"] = static_cast<double>(document.size());
}

// Per iteration, the small document as many times as make up the large one's ranges and the
// large one once, so that both take about as long and a change of load hits both alike.
// Per iteration, the small document times times and the large one once (as much of the
// document on both sides): the ratio of their times, and the large one's mean time.
std::pair<double, double> perUnitRatio(benchmark::State& state, bool schema,
                                       std::string const& small, std::string const& large,
                                       int times)
{
    double smallTotal = 0;
    double largeTotal = 0;
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < times; ++i) seconds += secondsOfCheck(schema, small);
        smallTotal += seconds;
        double const once = secondsOfCheck(schema, large);
        largeTotal += once;
        state.SetIterationTime(seconds + once);
    }
    if (state.iterations() == 0) return {0, 0};
    return {largeTotal / smallTotal, largeTotal / static_cast<double>(state.iterations())};
}

void scalingBenchmark(benchmark::State& state)
{
    bool const schema = checker(true).hasSchema();
    double const ratio =
        perUnitRatio(state, schema, documentOf(kSmall), documentOf(kLarge), kLarge / kSmall).first;
    if (state.iterations() == 0) return;
    state.counters["per_range_ratio"] = ratio;
    state.SetLabel(std::string(schema ? "both passes" : "rules only (no schema)") +
                   ", time per range 100000 / 1000 ranges: target <= 1.3 " +
                   (ratio <= kScalingTarget ? "met" : "MISSED"));
}

// A document of one resource of partitions by signature and sheet, each selected by a Part of
// its link.
std::string partitionedDocument(int partitions)
{
    constexpr int kSheets = 10;
    std::string resource = R"(<ExposedMedia Class="Handling" ID="e1" PartIDKeys="SignatureName SheetName" Status="Available">)";
    std::string parts;
    for (int s = 0; s < partitions / kSheets; ++s) {
        std::string const signature = "SignatureName=\"S" + std::to_string(s) + "\"";
        resource += "<ExposedMedia " + signature + ">";
        for (int sheet = 0; sheet < kSheets; ++sheet) {
            std::string const named = "SheetName=\"Sh" + std::to_string(sheet) + "\"";
            resource += "<ExposedMedia " + named + "/>";
            parts += "<Part " + signature + " " + named + "/>";
        }
        resource += "</ExposedMedia>";
    }
    return R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n1" JobPartID="p1" Status="Waiting" Type="ImageSetting" Version="1.5"><ResourcePool>)" +
           resource + R"(</ExposedMedia></ResourcePool><ResourceLinkPool><ExposedMediaLink Usage="Output" rRef="e1">)" +
           parts + "</ExposedMediaLink></ResourceLinkPool></JDF>";
}

void partSelectionBenchmark(benchmark::State& state)
{
    constexpr int kFewer = 10000;
    constexpr int kMore = 100000;
    auto const [ratio, largeS] = perUnitRatio(state, false, partitionedDocument(kFewer),
                                              partitionedDocument(kMore), kMore / kFewer);
    if (state.iterations() == 0) return;
    state.counters["per_partition_ratio"] = ratio;
    state.counters["large_s"] = largeS;
    jdfbench::recordTarget("part selection, time per partition 100000 / 10000 partitions",
                           ratio, ratio <= kScalingTarget, "<= 1.3");
}

// ---- whole processes ----

constexpr int kProcessRuns = 5;

struct ProcessCase {
    int ranges;        // 0: the empty ticket's document
    double targetS;    // with the cache
};

constexpr ProcessCase kProcessCases[] = {{0, 0.1}, {2000, 0.25}, {20000, 0.6}};

std::string processCaseName(int ranges)
{
    return ranges == 0 ? std::string("empty") : "ranges:" + std::to_string(ranges);
}

// The scratch folder of the process benchmarks: the documents and a copy of the schema without
// its grammar file.
fs::path const& scratch()
{
    static fs::path const dir = [] {
        fs::path const d = fs::path(JDFBENCH_TMP_DIR) / "check-process";
        fs::create_directories(d / "schema");
        for (fs::directory_entry const& file :
             fs::directory_iterator(fs::path(JDFBENCH_SCHEMA_STAGE) / "1.5")) {
            if (file.path().extension() == ".xsd")
                fs::copy_file(file.path(), d / "schema" / file.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
        return d;
    }();
    return dir;
}

// Seconds of one jdfencode --check FILE --schema DIR, with XDG_CACHE_HOME set; a negative
// value when it could not run or its exit status is not that of a check (0 or 8).
double secondsOfProcess(std::string const& file, std::string const& schema,
                        std::string const& cacheHome)
{
    std::vector<std::string> env = {"XDG_CACHE_HOME=" + cacheHome};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) env.emplace_back(*e);
    }
    std::vector<std::string> args = {JDFBENCH_JDFENCODE_PATH, "--check", "--schema", schema, file};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto const start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    bool const ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 &&
                     waitpid(pid, &status, 0) == pid;
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    bool const checked =
        ran && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 8);
    return checked ? seconds : -1;
}

void processBenchmark(benchmark::State& state, ProcessCase c, bool cached)
{
    fs::path const file = scratch() / (processCaseName(c.ranges) + ".jdf");
    if (!fs::exists(file)) std::ofstream(file, std::ios::binary) << documentOf(c.ranges);
    // With the cache: the build tree's schema and the grammar compiled beside it. Without: the
    // copy, and a cache folder that cannot be made, so that every run compiles the schema.
    std::string const schema = cached ? std::string(JDFBENCH_SCHEMA_STAGE) + "/1.5"
                                      : (scratch() / "schema").string();
    std::string const cacheHome = cached ? (scratch() / "cache").string() : "/dev/null/none";
    std::vector<double> runs;
    for (auto _ : state) {
        double const seconds = secondsOfProcess(file.string(), schema, cacheHome);
        if (seconds < 0) {
            state.SkipWithError("jdfencode --check did not check");
            return;
        }
        state.SetIterationTime(seconds);
        runs.push_back(seconds);
    }
    std::sort(runs.begin(), runs.end());
    double const median = runs[runs.size() / 2];
    state.counters["median_s"] = median;
    if (!cached) return;
    char limit[16];
    std::snprintf(limit, sizeof limit, "<= %.2g s", c.targetS);
    jdfbench::recordTarget("--check process with the grammar cache, " +
                               processCaseName(c.ranges) + " (s)",
                           median, median <= c.targetS, limit);
}

bool const registered = [] {
    for (ProcessCase const& c : kProcessCases) {
        for (bool cached : {true, false}) {
            std::string const name = "CheckProcess/" + processCaseName(c.ranges) +
                                     (cached ? "/cache" : "/compiled");
            benchmark::RegisterBenchmark(name.c_str(), processBenchmark, c, cached)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kProcessRuns);
        }
    }
    for (int ranges : {kSmall, kMiddle, kLarge}) {
        std::string const suffix = "/ranges:" + std::to_string(ranges);
        benchmark::RegisterBenchmark(("Check" + suffix).c_str(), checkBenchmark, true, ranges)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CheckRules" + suffix).c_str(), checkBenchmark, false, ranges)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("CheckRules/part-selection", partSelectionBenchmark)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("Check/scaling", scalingBenchmark)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

}  // namespace
