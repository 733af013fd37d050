// The controller's trace facility.
//
// Components guard every record with trace_enabled(level), format the message with
// dus_trc_msg (printf-style; the format is always a literal of the component, never text
// from outside) and emit it with dus_trc_log. The host decides where records go with
// trace_set_sink and which levels are wanted with trace_set_level; by default tracing is off.
#pragma once

namespace dus {

struct TraceRecord {
    char const* file;
    int line;
    char const* function;
    char const* component;
    char const* message;
};

// Receives every emitted record; called with records of one thread at a time.
using TraceSink = void (*)(TraceRecord const& record, void* userData);

}  // namespace dus

// A formatted message; valid on the calling thread until its next dus_trc_msg call.
using dus_trc_msg_t = char const*;

// Non-zero when records of this level are wanted.
int trace_enabled(int level);
dus_trc_msg_t dus_trc_msg(char const* format, ...) __attribute__((format(printf, 1, 2)));
void dus_trc_log(char const* file, int line, char const* function, char const* component,
                 dus_trc_msg_t message);

// Host side: records of levels 1 to level are wanted (0 switches tracing off).
void trace_set_level(int level);
// Host side: where records go (null: nowhere).
void trace_set_sink(dus::TraceSink sink, void* userData);
