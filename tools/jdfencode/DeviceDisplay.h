// How the device modes show what a device said: its texts on one line each (a long text to its
// first line unless all of it is asked for), its times in the local time zone, the place of an
// entry among the waiting ones, and its queue as a person reads it (like lpq) or as JSON lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jdfpackage/Device.h"

namespace vyr {
namespace tools {

constexpr char kWaiting[] = "Waiting";  // the Status of an entry that waits its turn

// A device's text made safe to show on one line (Device.h, displayText); absent when empty.
std::string shown(std::string const& text);
std::string shownOr(std::string const& text, char const* absent);

// A device's text of one or more lines, each made safe to show: with all, every line (the lines
// after the first on lines of their own, indented by two spaces); else the first, and
// "(N more lines; --verbose shows all)" for those left out. Blank lines before and after the
// text do not count.
std::string deviceText(std::string const& text, bool all);

// A device's xs:dateTime in the local time zone as "2027-01-02 14:03"; one without a zone as
// it is written (the device's own time); anything else as it is, made safe to show.
std::string localTime(std::string const& dateTime);

// "1st", "2nd", "3rd", "4th", ..., "11th", ..., "21st".
std::string ordinal(std::size_t place);

// The place (from 1) of the entry among the queue's Waiting entries, in the queue's order;
// nothing when the entry does not wait.
std::optional<std::size_t> waitingRank(std::vector<ctlrsvc::jdfpackage::QueueEntry> const& queue,
                                       std::string const& queueEntryId);

// The queue as text: "DEVICE: STATUS, N entries", then a header line and a line per entry
// (rank, ID, status, local submission, start and end times, name) in columns; the entries that
// have ended are left out (and counted in the first line) unless all.
void printQueueText(ctlrsvc::jdfpackage::DeviceAnswer const& answer, std::string const& device,
                    bool all);

// One JSON object per entry, every entry, with the values that the device gave.
void printQueueJson(std::vector<ctlrsvc::jdfpackage::QueueEntry> const& queue);

}  // namespace tools
}  // namespace vyr
