// Time stamps of documents: the current time, or the one SOURCE_DATE_EPOCH fixes for
// reproducible output.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace JDF {

// The latest second that a dateTime with a four-digit year can carry (9999-12-31T23:59:59Z).
constexpr long long kLastTimeStampSecond = 253402300799LL;

// The seconds of a SOURCE_DATE_EPOCH text: decimal digits only, from 1970 to the end of 9999;
// anything else has none.
inline std::optional<long long> sourceDateEpochSeconds(char const* text)
{
    if (text == nullptr || *text == '\0') return std::nullopt;
    long long seconds = 0;
    for (char const* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        seconds = seconds * 10 + (*c - '0');
        if (seconds > kLastTimeStampSecond) return std::nullopt;
    }
    return seconds;
}

// The environment's SOURCE_DATE_EPOCH when it is set ("" when it is not).
inline char const* sourceDateEpochText()
{
    char const* text = std::getenv("SOURCE_DATE_EPOCH");
    return text == nullptr ? "" : text;
}

// Now as an XML dateTime in UTC ("2023-11-14T22:13:20+00:00"), or the time SOURCE_DATE_EPOCH
// gives when it holds a valid number of seconds.
inline std::string currentTimeStamp()
{
    std::time_t now = std::time(nullptr);
    if (auto seconds = sourceDateEpochSeconds(sourceDateEpochText())) {
        now = static_cast<std::time_t>(*seconds);
    }
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return text;
}

}  // namespace JDF
