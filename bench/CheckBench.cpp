// Benchmarks of the checking library on the encoder's documents of large page programs:
//
//   Check/ranges:N        both passes (the grammar loaded beforehand, as in a process that
//                         checks more than one document); counters check_ms, us_per_range
//   CheckRules/ranges:N   the rules pass alone (no schema)
//   Check/scaling         time per range at 100 000 ranges over that at 1 000 (target <= 1.3),
//                         measured within one benchmark so that both see the same machine
//
// Wall-clock times: with a schema the check reads on two threads.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "TicketGenerator.h"
#include "jdfcheck/Check.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"

namespace {

namespace check = vyr::ctlrsvc::jdfcheck;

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
        auto const ticket = vyr::tools::readTicketJson(jdfbench::pageProgramTicketJson(ranges));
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
void scalingBenchmark(benchmark::State& state)
{
    bool const schema = checker(true).hasSchema();
    std::string const& small = documentOf(kSmall);
    std::string const& large = documentOf(kLarge);
    double smallTotal = 0;
    double largeTotal = 0;
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < kLarge / kSmall; ++i) seconds += secondsOfCheck(schema, small);
        smallTotal += seconds;
        double const once = secondsOfCheck(schema, large);
        largeTotal += once;
        state.SetIterationTime(seconds + once);
    }
    if (state.iterations() == 0) return;
    double const ratio = largeTotal / smallTotal;  // the same number of ranges on both sides
    state.counters["per_range_ratio"] = ratio;
    state.SetLabel(std::string(schema ? "both passes" : "rules only (no schema)") +
                   ", time per range 100000 / 1000 ranges: target <= 1.3 " +
                   (ratio <= kScalingTarget ? "met" : "MISSED"));
}

bool const registered = [] {
    for (int ranges : {kSmall, kMiddle, kLarge}) {
        std::string const suffix = "/ranges:" + std::to_string(ranges);
        benchmark::RegisterBenchmark(("Check" + suffix).c_str(), checkBenchmark, true, ranges)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CheckRules" + suffix).c_str(), checkBenchmark, false, ranges)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Check/scaling", scalingBenchmark)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

}  // namespace
