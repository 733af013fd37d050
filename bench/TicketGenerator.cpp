/*
 * Supplies ticket texts, built in memory except for the full one, which is read from the examples
 * folder set at build time. A page program is a fixed job header followed by one object per range
 * from appendRange. A range depends on its index alone, so the same count gives the same text on
 * every run.
 */
#include "TicketGenerator.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef JDFBENCH_EXAMPLES_DIR
#error "JDFBENCH_EXAMPLES_DIR must be set by the build"
#endif

namespace jdfbench {

std::string emptyTicketJson() { return "{}"; }

std::string fullTicketJson()
{
    std::string const path = std::string(JDFBENCH_EXAMPLES_DIR) + "/full.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// One range of four pages. The ranges take turns as front and back cover, and every fourth
// range is an inserted sheet, so that printed partitions and insert sheets are both written.
void appendRange(std::string& out, int i)
{
    // Each index has four page numbers to itself, but an inserted range uses just the first: i = 2
    // covers 8 to 11 with a count of 4, i = 3 covers 12 alone with a count of 1.
    int const first = 4 * i;
    bool const front = i % 2 == 0;
    // An inserted index is odd, so inserted ranges are always Back covers.
    bool const inserted = i % 4 == 3;
    // Name and weight both come from stock, so a stock name never appears with two weights: i = 15
    // gives Stock 2 at 100, and weights run from 80 to 200.
    int const stock = i % 13;
    out += "{\"pageRangeStart\":";
    out += std::to_string(first);
    out += ",\"pageRangeEnd\":";
    out += std::to_string(inserted ? first : first + 3);
    out += ",\"pageCount\":";
    out += inserted ? "1" : "4";
    out += ",\"pageRangeType\":\"";
    out += inserted ? "Inserted" : "Printed";
    out += "\",\"misc\":{\"coverSubset\":\"";
    out += front ? "Front" : "Back";
    out += "\",\"plexity\":\"";
    out += i % 3 == 0 ? "Simplex" : "Duplex";
    out += "\",\"mediaPrintModeName\":\"Mode ";
    out += std::to_string(i % 7);
    out += '"';
    if (inserted) out += ",\"insertType\":\"Trailer\"";
    out += "},\"finishing\":{\"side\":";
    out += i % 5 == 0 ? "3" : "0";
    out += "},\"media\":{\"mediaName\":\"Stock ";
    out += std::to_string(stock);
    out += "\",\"mediaWeight\":";
    out += std::to_string(80 + 10 * stock);
    out += ",\"mediaType\":";
    out += i % 6 == 0 ? "13" : "2";
    out += ",\"mediaSizeWidth\":2100,\"mediaSizeHeight\":2970,\"preferredFeedEdge\":\"LongEdge\"}}";
}

}  // namespace

std::string pageProgramTicketJson(int ranges)
{
    std::string out;
    // Reserves room for the header and an estimate per range, so that a large text is not copied
    // again and again as it grows. The cast comes first to keep the product out of int.
    out.reserve(static_cast<std::size_t>(ranges) * 400 + 512);
    out += "{\"jobName\":\"Page program of ";
    out += std::to_string(ranges);
    out += " ranges\",\"runLength\":10,"
           "\"media\":{\"mediaName\":\"Plain 80\",\"mediaWeight\":80,"
           "\"mediaSizeWidth\":2100,\"mediaSizeHeight\":2970},"
           "\"finishing\":{\"collate\":true},"
           "\"misc\":{\"cover\":\"FrontBack\",\"plexity\":\"Duplex\","
           "\"mediaPrintModeName\":\"Plain\",\"colorMode\":\"Color\"},"
           "\"pageProgram\":[";
    for (int i = 0; i < ranges; ++i) {
        if (i != 0) out += ",\n";
        appendRange(out, i);
    }
    out += "]}\n";
    return out;
}

}  // namespace jdfbench
