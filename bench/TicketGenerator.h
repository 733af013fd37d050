// Tickets of the benchmarks, as JSON texts (the form that jdfencode reads as well).
#pragma once

#include <string>

namespace jdfbench {

// The empty ticket: no settings at all.
std::string emptyTicketJson();

// The richest example ticket (examples/full.json): every writer writes.
std::string fullTicketJson();

// A job with front and back covers and a page program of `ranges` ranges. Every range has a
// cover subset, media of its own and a print mode, so that every writer that works per range
// writes: a Media resource per range, layout preparation partitions (printed ranges) and insert
// sheets (inserted ranges), print condition partitions and digital printing partitions.
std::string pageProgramTicketJson(int ranges);

}  // namespace jdfbench
