// Memory of jdfencode --package: a document of 1 GiB must package in the memory that one of
// 1 MiB takes, since it is streamed through in blocks. Both documents are sparse files (a PDF
// header, then zeros), so that the benchmark writes nothing large to disk; the package goes to
// /dev/null. Counters: the peak resident size with each document, their ratio (the target is
// at most 1.1), and the packaging rate of the large one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "Measure.h"

#ifndef JDFBENCH_JDFENCODE_PATH
#error "JDFBENCH_JDFENCODE_PATH must be set by the build"
#endif

namespace {

constexpr std::int64_t kSmallDocument = std::int64_t{1} << 20;
constexpr std::int64_t kLargeDocument = std::int64_t{1} << 30;
constexpr double kTargetRatio = 1.1;

// A private temporary folder under TMPDIR, removed with what it holds.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        char const* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
               "/jdfpackage-bench-XXXXXX";
        if (mkdtemp(path.data()) == nullptr) path.clear();
    }
    ~ScratchFolder()
    {
        for (char const* name : {"/ticket.json", "/small.pdf", "/large.pdf", "/peak"}) {
            std::remove((path + name).c_str());
        }
        if (!path.empty()) rmdir(path.c_str());
    }
};

bool writeSparseDocument(std::string const& path, std::int64_t size)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static constexpr char header[] = "%PDF-1.7\n";
    bool const ok = ::write(fd, header, sizeof header - 1) == sizeof header - 1 &&
                    ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && ok;
}

// jdfencode packaging the document, its output to /dev/null (through a shell that execs it).
long packagePeakKiB(ScratchFolder const& folder, std::string const& document, char const* flags)
{
    return jdfbench::peakResidentKiB(
        {"/bin/sh", "-c", "exec \"$0\" --package \"$1\" $2 \"$3\" >/dev/null",
         JDFBENCH_JDFENCODE_PATH, document, flags, folder.path + "/ticket.json"},
        folder.path + "/peak");
}

void packageMemory(benchmark::State& state, char const* flags)
{
    ScratchFolder folder;
    std::string const small = folder.path + "/small.pdf";
    std::string const large = folder.path + "/large.pdf";
    bool ready = !folder.path.empty() && writeSparseDocument(small, kSmallDocument) &&
                 writeSparseDocument(large, kLargeDocument);
    if (ready) ready = static_cast<bool>(std::ofstream(folder.path + "/ticket.json") << "{}\n");
    if (!ready) {
        state.SkipWithError("cannot write the documents under TMPDIR");
        return;
    }
    long smallPeak = 0;
    long largePeak = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        smallPeak = packagePeakKiB(folder, small, flags);
        auto const start = std::chrono::steady_clock::now();
        largePeak = packagePeakKiB(folder, large, flags);
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        largeSeconds = took.count();
    }
    if (smallPeak <= 0 || largePeak <= 0) {
        state.SkipWithError("jdfencode --package failed");
        return;
    }
    double const ratio = static_cast<double>(largePeak) / static_cast<double>(smallPeak);
    state.counters["small_peak_kib"] = static_cast<double>(smallPeak);
    state.counters["large_peak_kib"] = static_cast<double>(largePeak);
    state.counters["large_over_small"] = ratio;
    state.counters["large_mib_per_s"] = static_cast<double>(kLargeDocument >> 20) / largeSeconds;
    state.SetLabel(ratio <= kTargetRatio ? "peak independent of the document size: met"
                                         : "peak grows with the document: MISSED");
}

BENCHMARK_CAPTURE(packageMemory, binary, "")
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(packageMemory, base64, "--base64")
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
