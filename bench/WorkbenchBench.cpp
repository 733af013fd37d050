// The workbench's round trip after an edit: what the page asks the server for when a setting
// changes (the ticket read, encoded, previewed as SVG and checked against the schema), for
// examples/full.json and a page program of 10 000 ranges, taking turns with the encode alone.
//
// Counters: render_ms and encode_ms (wall time per edit, and of the ticket read and encoded
// alone; the check reads on threads of its own) and ratio (render / encode). Targets: under 100 ms for the full ticket, under 1 s for
// 10 000 ranges.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "Measure.h"
#include "TicketGenerator.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"
#include "workbench/Api.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RoundTrip {
    char const* name;
    int ranges;  // 0: examples/full.json
    double targetMs;
    int iterations;
};

constexpr RoundTrip kRoundTrips[] = {{"full", 0, 100, 40}, {"ranges:10000", 10000, 1000, 6}};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void roundTripBenchmark(benchmark::State& state, RoundTrip const& trip)
{
    std::string const json =
        trip.ranges == 0 ? jdfbench::fullTicketJson() : jdfbench::pageProgramTicketJson(trip.ranges);
    vyr::tools::workbench::Api const api(std::string(JDFBENCH_SCHEMA_STAGE) + "/1.5");
    double render = 0;
    double encode = 0;
    for (auto _ : state) {
        Clock::time_point const t0 = Clock::now();
        vyr::tools::workbench::Reply const reply = api.render(json);
        double const r = millisecondsSince(t0);
        if (reply.status != 200) {
            state.SkipWithError("the round trip failed");
            return;
        }
        Clock::time_point const t1 = Clock::now();
        std::string document;
        vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create()->encode(
            "bench", vyr::tools::readTicketJson(json), document);
        benchmark::DoNotOptimize(document.data());
        double const e = millisecondsSince(t1);
        state.SetIterationTime((r + e) / 1000);
        render += r;
        encode += e;
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["render_ms"] = render / n;
    state.counters["encode_ms"] = encode / n;
    state.counters["ratio"] = render / encode;
    jdfbench::recordTarget(std::string("workbench round trip after an edit, ") + trip.name + " (ms)",
                           render / n, render / n <= trip.targetMs,
                           "<= " + std::to_string(static_cast<int>(trip.targetMs)) + " ms");
}

bool const registered = [] {
    for (RoundTrip const& trip : kRoundTrips) {
        benchmark::RegisterBenchmark((std::string("Workbench/") + trip.name).c_str(),
                                     roundTripBenchmark, trip)
            ->UseManualTime()
            ->Iterations(trip.iterations)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
