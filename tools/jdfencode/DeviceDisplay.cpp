#include "DeviceDisplay.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <regex>

#include <nlohmann/json.hpp>

#include "Utf8Text.h"
#include "jdfpackage/Follow.h"

namespace vyr {
namespace tools {

namespace {

namespace pkg = ctlrsvc::jdfpackage;

constexpr char kActive[] = "active";  // the rank of a running entry, as lpq says it
constexpr char kNone[] = "-";         // a rank or a time that an entry does not have

// "1 entry", "3 entries", "no entries".
std::string entries(std::size_t count)
{
    if (count == 0) return "no entries";
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

std::string timeOrNone(std::string const& dateTime)
{
    return dateTime.empty() ? std::string(kNone) : localTime(dateTime);
}

// The rows in columns as wide as their widest text on a terminal, two spaces apart.
void printColumns(std::vector<std::vector<std::string>> const& rows)
{
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (auto const& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    }
    for (auto const& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - displayWidth(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << '\n';
    }
}

}  // namespace

std::string shown(std::string const& text) { return pkg::displayText(text); }

std::string shownOr(std::string const& text, char const* absent)
{
    return text.empty() ? std::string(absent) : shown(text);
}

std::string deviceText(std::string const& text, bool all)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t const end = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    auto const blank = [](std::string const& line) {
        return line.find_first_not_of(" \t") == std::string::npos;
    };
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    auto const first = std::find_if_not(lines.begin(), lines.end(), blank);
    lines.erase(lines.begin(), first);
    if (lines.empty()) return std::string();
    std::string shownText = shown(lines.front());
    std::size_t const more = lines.size() - 1;
    if (!all) {
        if (more == 0) return shownText;
        return shownText + " (" + std::to_string(more) +
               (more == 1 ? " more line" : " more lines") + "; --verbose shows all)";
    }
    // The lines after the first indented, so that none stands where the tool's own lines do.
    for (std::size_t i = 1; i < lines.size(); ++i) shownText += "\n  " + shown(lines[i]);
    return shownText;
}

std::string localTime(std::string const& dateTime)
{
    // The date and time, fractions of a second, and the zone: Z, +HH:MM, -HH:MM or none.
    static std::regex const form(
        R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(\.\d+)?(Z|([+-])(\d\d):(\d\d))?$)");
    std::smatch m;
    if (!std::regex_match(dateTime, m, form)) return shown(dateTime);
    auto const field = [&](int i) { return std::stoi(m[i].str()); };
    int const month = field(2), day = field(3), hour = field(4), minute = field(5);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        field(6) > 60) {
        return shown(dateTime);
    }
    if (!m[8].matched) return dateTime.substr(0, 10) + " " + dateTime.substr(11, 5);
    std::tm utc{};
    utc.tm_year = field(1) - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = field(6);
    std::time_t at = ::timegm(&utc);
    if (m[9].matched) {
        long const offset = field(10) * 3600L + field(11) * 60L;
        at -= m[9].str() == "+" ? offset : -offset;
    }
    ::tzset();
    std::tm local{};
    char text[32];
    if (::localtime_r(&at, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) {
        return shown(dateTime);
    }
    return text;
}

std::string ordinal(std::size_t place)
{
    char const* suffix = "th";
    if (place % 100 < 11 || place % 100 > 13) {
        switch (place % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }
    return std::to_string(place) + suffix;
}

std::optional<std::size_t> waitingRank(std::vector<pkg::QueueEntry> const& queue,
                                       std::string const& queueEntryId)
{
    std::size_t place = 0;
    for (pkg::QueueEntry const& e : queue) {
        if (e.status != kWaiting) continue;
        ++place;
        if (e.queueEntryId == queueEntryId) return place;
    }
    return std::nullopt;
}


void printQueueText(pkg::DeviceAnswer const& answer, std::string const& device, bool all)
{
    std::vector<std::vector<std::string>> rows = {
        {"RANK", "ID", "STATUS", "SUBMITTED", "STARTED", "ENDED", "NAME"}};
    std::size_t waiting = 0;
    std::size_t hidden = 0;
    for (pkg::QueueEntry const& e : answer.queue) {
        if (e.status == kWaiting) ++waiting;
        if (!all && pkg::finalOutcome(e.status)) {
            ++hidden;
            continue;
        }
        std::string const rank = e.status == pkg::kRunningStatus   ? std::string(kActive)
                                 : e.status == kWaiting ? ordinal(waiting)
                                                        : std::string(kNone);
        rows.push_back({rank, shown(e.queueEntryId), shown(e.status), timeOrNone(e.submissionTime),
                        timeOrNone(e.startTime), timeOrNone(e.endTime), shown(e.descriptiveName)});
    }
    std::cout << device << ": " << shownOr(answer.queueStatus, "(no status)") << ", "
              << entries(rows.size() - 1)
              << (hidden == 0 ? "" : ", " + std::to_string(hidden) + " finished not shown (--all)")
              << '\n';
    printColumns(rows);
}

// With the values that the device gave, as ASCII (every other character escaped), so that no
// device text reaches a terminal as it is.
void printQueueJson(std::vector<pkg::QueueEntry> const& queue)
{
    for (pkg::QueueEntry const& e : queue) {
        nlohmann::json line = nlohmann::json::object();
        auto const put = [&](char const* key, std::string const& value) {
            if (!value.empty()) line[key] = value;
        };
        put("queueEntryId", e.queueEntryId);
        put("status", e.status);
        put("descriptiveName", e.descriptiveName);
        put("jobId", e.jobId);
        put("jobPartId", e.jobPartId);
        if (e.priority) line["priority"] = *e.priority;
        put("submissionTime", e.submissionTime);
        put("startTime", e.startTime);
        put("endTime", e.endTime);
        std::cout << line.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) << '\n';
    }
}

}  // namespace tools
}  // namespace vyr
