// The memory of one document that the layer builds. Private to the layer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <xercesc/framework/MemoryManager.hpp>

#include "Text.h"

namespace JDF {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// The DOM takes its nodes from blocks of up to half a megabyte, which it fills one after the
// other and frees only with the document. A document's first blocks, up to kRegionsFrom bytes
// (every piece of 64 KiB and more), come from the heap; the blocks after them are carved in
// order from regions that the document maps for itself, and smaller pieces always come from the
// heap. Fresh memory is costly to fault in page by page, so it is faulted in ahead of its use a
// few megabytes at a time (MADV_POPULATE_WRITE): the heap's blocks by the building thread as they
// come, the regions by threads of the document's own that run beside it (or by the building
// thread, when the process runs as many of them as it may), which also fault in the document's
// text ahead of its writing and unmap the regions with the document.
//
// A document is built and written on one thread at a time; the faulting threads only touch
// memory ahead of what has been carved or written.
//
// JDFENC_PREFAULT=0 in the environment (read once per process) turns the faulting threads off:
// the building thread then faults in what it carves itself.
class DocumentMemory final : public xml::MemoryManager, public TextObserver {
public:
    DocumentMemory();
    DocumentMemory(DocumentMemory const&) = delete;
    DocumentMemory& operator=(DocumentMemory const&) = delete;
    ~DocumentMemory() override;

    xml::MemoryManager* getExceptionMemoryManager() override;
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;

    // The document's text as it is written into its buffer, and the end of the writing.
    void grew(std::string const& text) override;
    void written();

    struct Region {
        char* base;
        std::size_t size;
        std::size_t start;  // where it starts in the sequence of all regions, in bytes
    };

private:
    struct Step {
        char* at = nullptr;
        std::size_t size = 0;
    };

    void* carve(std::size_t size, std::unique_lock<std::mutex>& lock);
    void appendRegion();
    bool ownsLocked(void const* p) const;
    // The next range that a faulting thread takes, if there is one to take now.
    bool nextStep(Step& step);
    bool nextRegionStep(Step& step);
    bool nextTextStep(Step& step);
    std::size_t regionsAhead() const;  // faulted in ahead of the carving
    void releaseRegions();  // gives their pages back
    void startFaulting();
    void faultingThread();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;  // no faulting thread busy
    std::vector<Region> regions_;    // in carving order
    std::vector<Region> byAddress_;  // the same, by address
    std::size_t current_ = 0;        // the region being carved, regions_.size() for none yet
    std::size_t carvedTo_ = 0;       // in current_
    std::size_t faultRegion_ = 0;    // faulted in, or taken to be, up to here
    std::size_t faultedTo_ = 0;
    std::size_t released_ = 0;  // regions whose pages were given back
    // The buffer of the text being written: written up to textAt_, faulted in up to textFault_.
    char* textBegin_ = nullptr;
    char* textAt_ = nullptr;
    char* textEnd_ = nullptr;
    char* textFault_ = nullptr;
    std::vector<std::thread> threads_;
    int waiting_ = 0;  // faulting threads waiting for work
    int busy_ = 0;     // faulting threads at a step, outside the lock
    std::size_t fromHeap_ = 0;  // of blocks from the heap, by the building thread
    bool started_ = false;
    bool stop_ = false;
    bool const faultingThreads_;  // whether the document may run faulting threads
};

}  // namespace detail
}  // namespace JDF
