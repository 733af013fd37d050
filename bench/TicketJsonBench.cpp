// Benchmarks of the JSON ticket reader alone: the ticket of a page program of 1 000 and
// 100 000 ranges read into a TicketSettings, the record freed outside the timing;
// bytes_per_second is the JSON text read per CPU second. ReadTicket is the reader as
// the tool runs it (its own parser), ReadTicketLibrary the same reader over the JSON library's
// parser alone, as it reads where its own parser gives up.
#include <string>

#include <benchmark/benchmark.h>

#include "TicketGenerator.h"
#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketJsonTesting.h"

namespace {

using vyr::iface::ticketsettingsi::TicketSettings;

template <TicketSettings (*Read)(std::string const&)>
void readTicketBenchmark(benchmark::State& state)
{
    std::string const json = jdfbench::pageProgramTicketJson(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TicketSettings ticket = Read(json);
        benchmark::DoNotOptimize(&ticket);
        state.PauseTiming();
        ticket = TicketSettings();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

BENCHMARK(readTicketBenchmark<vyr::tools::readTicketJson>)
    ->Name("ReadTicket/ranges")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(readTicketBenchmark<vyr::tools::testing::readTicketJsonWithLibrary>)
    ->Name("ReadTicketLibrary/ranges")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
