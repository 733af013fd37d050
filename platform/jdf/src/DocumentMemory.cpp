#include "DocumentMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <pthread.h>

#include <xercesc/util/PlatformUtils.hpp>

#include "jdf/Testing.h"

namespace JDF {
namespace detail {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kCarvedFrom = 64 * 1024;  // smaller pieces come from the heap
constexpr std::size_t kLargestCarved = 4 * kMiB;
constexpr std::size_t kFirstRegion = 4 * kMiB;  // regions double up to the largest
constexpr std::size_t kLargestRegion = 64 * kMiB;
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kStep = 2 * kMiB;         // faulted in with one call
constexpr std::size_t kAhead = 16 * kMiB;       // of regions faulted in ahead of the carving
constexpr std::size_t kTextAhead = 4 * kMiB;    // of text ahead of the writing, which is slower
constexpr std::size_t kRegionsFrom = 8 * kMiB;  // of blocks from the heap before regions
constexpr int kThreadsPerDocument = 4;

// Faulting threads of all documents at once: half the processors at most, as the threads that
// build documents need the others.
std::atomic<int> gFaultingThreads{0};

// Whether documents run faulting threads: unless JDFENC_PREFAULT is 0, read once per process;
// the test switch overrides it on its thread.
thread_local int tFaultingThreads = -1;

bool faultingThreadsWanted()
{
    static bool const wanted = [] {
        char const* value = std::getenv("JDFENC_PREFAULT");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }();
    return tFaultingThreads >= 0 ? tFaultingThreads != 0 : wanted;
}

bool reserveFaultingThread()
{
    static int const bound = static_cast<int>(std::thread::hardware_concurrency() / 2);
    int running = gFaultingThreads.load();
    while (running < bound) {
        if (gFaultingThreads.compare_exchange_weak(running, running + 1)) return true;
    }
    return false;
}

// Faults in the pages of a range (the call takes whole pages, from the one the range starts in).
// A kernel without the call leaves them to fault in as they are first written.
void faultIn(char* at, std::size_t size)
{
    static std::uintptr_t const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto const begin = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(begin), reinterpret_cast<std::uintptr_t>(at) + size - begin,
              MADV_POPULATE_WRITE);
}

bool byBase(DocumentMemory::Region const& a, DocumentMemory::Region const& b)
{
    return a.base < b.base;
}

}  // namespace

DocumentMemory::DocumentMemory() : faultingThreads_(faultingThreadsWanted()) {}

// The faulting threads give the regions' pages back beside this thread (MADV_DONTNEED, which
// runs in parallel where unmapping does not); the regions are then unmapped.
DocumentMemory::~DocumentMemory()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    releaseRegions();
    for (std::thread& t : threads_) t.join();
    gFaultingThreads -= static_cast<int>(threads_.size());
    for (Region const& r : regions_) ::munmap(r.base, r.size);
}

void DocumentMemory::releaseRegions()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0; });  // none still faulting a region in
    while (released_ < regions_.size()) {
        Region const region = regions_[released_++];
        lock.unlock();
        ::madvise(region.base, region.size, MADV_DONTNEED);
        lock.lock();
    }
}

xml::MemoryManager* DocumentMemory::getExceptionMemoryManager()
{
    return xml::XMLPlatformUtils::fgMemoryManager;
}

// A small document's blocks come from the heap, which the building threads of small documents
// share without mapping and unmapping memory of their own, and are faulted in as they come.
void* DocumentMemory::allocate(XMLSize_t size)
{
    if (size < kCarvedFrom) return ::operator new(size);
    if (size > kLargestCarved || fromHeap_ < kRegionsFrom) {
        void* block = ::operator new(size);
        fromHeap_ += size;
        faultIn(static_cast<char*>(block), size);
        return block;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return carve(size, lock);
}

void DocumentMemory::deallocate(void* p)
{
    if (p == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ownsLocked(p)) return;  // unmapped with the document
    }
    ::operator delete(p);
}

void DocumentMemory::grew(std::string const& text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    char* const begin = const_cast<char*>(text.data());
    char* const at = begin + text.size();
    if (begin != textBegin_ || textFault_ < at) textFault_ = at;
    textBegin_ = begin;
    textAt_ = at;
    textEnd_ = begin + text.capacity();
    bool const wake =
        waiting_ > 0 && static_cast<std::size_t>(textFault_ - textAt_) < kTextAhead / 2;
    lock.unlock();
    if (wake) wake_.notify_one();
}

void DocumentMemory::written()
{
    std::unique_lock<std::mutex> lock(mutex_);
    textBegin_ = textAt_ = textEnd_ = textFault_ = nullptr;
    idle_.wait(lock, [this] { return busy_ == 0; });  // none still at the text
}

// Carves a piece from the current region, or from the next one if it does not fit, and faults
// in what no faulting thread has taken.
void* DocumentMemory::carve(std::size_t size, std::unique_lock<std::mutex>& lock)
{
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    while (current_ == regions_.size() || regions_[current_].size - carvedTo_ < size) {
        if (current_ < regions_.size()) {
            ++current_;
            carvedTo_ = 0;
        }
        if (current_ == regions_.size()) appendRegion();
    }
    Region const& region = regions_[current_];
    char* const piece = region.base + carvedTo_;
    std::size_t const begin = carvedTo_;
    carvedTo_ += size;

    Step own;  // what this thread faults in
    if (faultRegion_ < current_ || (faultRegion_ == current_ && faultedTo_ <= begin)) {
        own = {piece, size};
    } else if (faultRegion_ == current_ && faultedTo_ < carvedTo_) {
        own = {region.base + faultedTo_, carvedTo_ - faultedTo_};
    }
    if (own.size != 0) {
        faultRegion_ = current_;
        faultedTo_ = carvedTo_;
    }
    if (!started_) startFaulting();
    bool const wake = waiting_ > 0 && regionsAhead() < kAhead / 2;
    lock.unlock();
    if (wake) wake_.notify_one();
    if (own.size != 0) faultIn(own.at, own.size);
    return piece;
}

void DocumentMemory::appendRegion()
{
    std::size_t const size =
        regions_.empty() ? kFirstRegion : std::min(2 * regions_.back().size, kLargestRegion);
    std::size_t const start = regions_.empty() ? 0 : regions_.back().start + regions_.back().size;
    regions_.reserve(regions_.size() + 1);
    byAddress_.reserve(regions_.size() + 1);
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    Region const region{static_cast<char*>(base), size, start};
    regions_.push_back(region);
    byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), region, byBase),
                      region);
}

bool DocumentMemory::ownsLocked(void const* p) const
{
    Region const probe{static_cast<char*>(const_cast<void*>(p)), 0, 0};
    auto after = std::upper_bound(byAddress_.begin(), byAddress_.end(), probe, byBase);
    return after != byAddress_.begin() && probe.base < (after - 1)->base + (after - 1)->size;
}

bool DocumentMemory::nextStep(Step& step)
{
    return !stop_ && (nextRegionStep(step) || nextTextStep(step));
}

bool DocumentMemory::nextRegionStep(Step& step)
{
    if (faultRegion_ < current_ || (faultRegion_ == current_ && faultedTo_ < carvedTo_)) {
        faultRegion_ = current_;  // not behind the carving
        faultedTo_ = carvedTo_;
    }
    if (faultRegion_ < regions_.size() && faultedTo_ == regions_[faultRegion_].size) {
        ++faultRegion_;
        faultedTo_ = 0;
    }
    if (regionsAhead() >= kAhead) return false;
    if (faultRegion_ == regions_.size()) appendRegion();
    Region const& region = regions_[faultRegion_];
    step = {region.base + faultedTo_, std::min(kStep, region.size - faultedTo_)};
    faultedTo_ += step.size;
    return true;
}

std::size_t DocumentMemory::regionsAhead() const
{
    auto at = [this](std::size_t region, std::size_t offset) {
        return region < regions_.size() ? regions_[region].start + offset
                                        : regions_.back().start + regions_.back().size;
    };
    return at(faultRegion_, faultedTo_) - at(current_, carvedTo_);
}

bool DocumentMemory::nextTextStep(Step& step)
{
    if (textAt_ == nullptr || textFault_ == textEnd_ ||
        static_cast<std::size_t>(textFault_ - textAt_) >= kTextAhead) {
        return false;
    }
    step = {textFault_, std::min<std::size_t>(kStep, textEnd_ - textFault_)};
    textFault_ += step.size;
    return true;
}

void DocumentMemory::startFaulting()
{
    started_ = true;
    for (int i = 0; faultingThreads_ && i < kThreadsPerDocument && reserveFaultingThread(); ++i) {
        try {
            threads_.emplace_back(&DocumentMemory::faultingThread, this);
        } catch (std::system_error const&) {
            --gFaultingThreads;  // the building thread faults its memory in itself
            break;
        }
    }
}

void DocumentMemory::faultingThread()
{
    // Signals for the process go to the threads of the program, not to this one.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Step step;
        try {
            while (!nextStep(step)) {
                if (stop_) {
                    lock.unlock();
                    releaseRegions();
                    return;
                }
                ++waiting_;
                wake_.wait(lock);
                --waiting_;
            }
        } catch (std::bad_alloc const&) {
            return;  // no region could be mapped; the building thread faults in its own
        }
        ++busy_;
        lock.unlock();
        faultIn(step.at, step.size);
        lock.lock();
        if (--busy_ == 0) idle_.notify_all();
    }
}

}  // namespace detail

namespace testing {
void SetFaultingThreads(bool on) { detail::tFaultingThreads = on ? 1 : 0; }
}  // namespace testing

}  // namespace JDF
