// Benchmarks of the job preview: for a job of 100 000 ranges (and 1 000 for comparison), per
// iteration one encode and then one preview of the document it wrote (read with Xerces into
// the model, painted as SVG), taking turns as the encode benchmarks do.
//
// Counters: encode_us and preview_us (CPU time per job), ratio_pct (100 * preview / encode;
// the target is at most 200) and svg_bytes, which must not grow with the page program beyond
// its summary.
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Measure.h"
#include "TicketGenerator.h"
#include "jdfencoder/IJDFEncoder.h"
#include "jdfpreview/Preview.h"
#include "ticketjson/TicketJson.h"

namespace {

using vyr::ctlrsvc::jdfencoder::IJDFEncoder;
namespace preview = vyr::ctlrsvc::jdfpreview;

void previewBenchmark(benchmark::State& state)
{
    int const ranges = static_cast<int>(state.range(0));
    vyr::iface::ticketsettingsi::TicketSettings const ticket =
        vyr::tools::readTicketJson(jdfbench::pageProgramTicketJson(ranges));
    std::shared_ptr<IJDFEncoder> encoder = IJDFEncoder::Create();
    std::string document;
    std::size_t svgBytes = 0;
    jdfbench::Turns const t = jdfbench::timeInTurns(
        state, [&] { return encoder->encode("preview", ticket, document); },
        [&] {
            std::string const svg =
                preview::paintPreview(preview::readPreviewModel(document), preview::PreviewFormat::Svg);
            benchmark::DoNotOptimize(svg.data());
            svgBytes = svg.size();
        },
        "encode failed");
    if (state.iterations() == 0) return;
    state.counters["encode_us"] = t.first;
    state.counters["preview_us"] = t.second;
    state.counters["ratio_pct"] = 100.0 * t.second / t.first;
    state.counters["svg_bytes"] = static_cast<double>(svgBytes);
    state.counters["doc_bytes"] = static_cast<double>(document.size());
}

BENCHMARK(previewBenchmark)->Name("Preview/ranges")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
