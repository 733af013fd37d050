/*
 * Filters by an atomic level, formats each message in a per-thread buffer and passes records to
 * one sink. Emitting does not test the level again, so callers check trace_enabled first.
 */
#include "dustrace/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::atomic<int> gLevel{0};
std::mutex gSinkMutex;
dus::TraceSink gSink = nullptr;
void* gSinkData = nullptr;
thread_local std::string tMessage;

}  // namespace

int trace_enabled(int level) { return level >= 1 && level <= gLevel.load(std::memory_order_relaxed); }

dus_trc_msg_t dus_trc_msg(char const* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments are walked twice, once to measure and once to write, and a va_list cannot be
    // reused after vsnprintf.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        tMessage = format;
    } else {
        tMessage.resize(static_cast<std::size_t>(length));
        // The extra byte is the string's own terminator: "abc" has size 3 and passes 4.
        std::vsnprintf(tMessage.data(), tMessage.size() + 1, format, args);
    }
    va_end(args);
    return tMessage.c_str();
}

void dus_trc_log(char const* file, int line, char const* function, char const* component,
                 dus_trc_msg_t message)
{
    // Held while the sink runs, so a sink must not log or replace the sink itself.
    std::lock_guard<std::mutex> lock(gSinkMutex);
    if (gSink == nullptr) return;
    gSink(dus::TraceRecord{file, line, function, component, message != nullptr ? message : ""},
          gSinkData);
}

void trace_set_level(int level) { gLevel.store(level < 0 ? 0 : level); }

void trace_set_sink(dus::TraceSink sink, void* userData)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = sink;
    gSinkData = userData;
}
