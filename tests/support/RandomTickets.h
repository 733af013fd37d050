// Random tickets that the ticket schema accepts, from a fixed seed, for the tests that go over
// many tickets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

// Each property of an object present at times, enumerations by name or as any small integer,
// page programs of a few ranges.
class RandomTickets {
public:
    RandomTickets(nlohmann::json schema, std::uint32_t seed)
        : schema_(std::move(schema)), random_(seed)
    {
    }

    nlohmann::json next() { return value(schema_); }

    // A ticket as next() gives, with covers and a page program of cover ranges: each range
    // of a cover (at times none), printed or inserted or neither, of any plexity, with or
    // without pages, media and a print mode; pages small and negative too.
    nlohmann::json nextWithCovers()
    {
        static char const* const kCovers[] = {"Front", "Back", "FrontBack"};
        nlohmann::json ticket = next();
        if (!ticket.contains("misc")) ticket["misc"] = nlohmann::json::object();
        ticket["misc"]["cover"] = pick(kCovers);
        nlohmann::json program = nlohmann::json::array();
        for (std::size_t i = 1 + below(6); i > 0; --i) program.push_back(coverRange());
        ticket["pageProgram"] = program;
        return ticket;
    }

private:
    nlohmann::json const& resolved(nlohmann::json const& node) const
    {
        if (!node.contains("$ref")) return node;
        std::string const ref = node.at("$ref");
        return resolved(schema_.at("$defs").at(ref.substr(ref.rfind('/') + 1)));
    }

    std::size_t below(std::size_t n) { return random_() % n; }

    template <typename T, std::size_t N>
    T const& pick(T const (&choices)[N])
    {
        return choices[below(N)];
    }

    long long integer(nlohmann::json const& node)
    {
        long long const low = node.value("minimum", -2147483648LL);
        long long const high = node.value("maximum", 2147483647LL);
        // Mostly small numbers (pages, counts, enumerators), at times any of the range.
        long long const value = below(10) == 0
                                    ? low + static_cast<long long>(random_() % (high - low + 1))
                                    : static_cast<long long>(below(16)) - 2;
        return std::clamp(value, low, high);
    }

    nlohmann::json coverRange()
    {
        static char const* const kSubsets[] = {"Front", "Back", "Front", "Back", "None"};
        static char const* const kTypes[] = {"Printed", "Inserted", "Printed"};
        static nlohmann::json const kInsertTypes[] = {"Header", "Trailer", 0};
        static nlohmann::json const kPlexities[] = {"Simplex", "Duplex", 3};
        static char const* const kModes[] = {"Draft", "Photo"};
        nlohmann::json range = nlohmann::json::object();
        nlohmann::json misc = nlohmann::json::object();
        auto const sometimes = [this] { return below(2) == 0; };
        for (char const* key : {"pageRangeStart", "pageRangeEnd", "pageCount"}) {
            if (sometimes()) range[key] = static_cast<int>(below(10)) - 3;
        }
        if (below(4) != 0) range["pageRangeType"] = pick(kTypes);
        if (below(6) != 0) misc["coverSubset"] = pick(kSubsets);
        if (sometimes()) misc["insertType"] = pick(kInsertTypes);
        if (sometimes()) misc["plexity"] = pick(kPlexities);
        if (below(4) == 0) misc["mediaPrintModeName"] = pick(kModes);
        if (!misc.empty()) range["misc"] = misc;
        if (below(4) == 0) range["finishing"] = {{"side", "Back"}};
        if (below(3) == 0) range["media"] = value(schema_.at("$defs").at("MediaSettings"));
        return range;
    }

    nlohmann::json value(nlohmann::json const& node)
    {
        nlohmann::json const& n = resolved(node);
        if (n.contains("anyOf")) return value(n.at("anyOf").at(below(n.at("anyOf").size())));
        if (n.contains("enum")) return n.at("enum").at(below(n.at("enum").size()));
        std::string const type = n.value("type", "");
        if (type == "integer") return integer(n);
        if (type == "boolean") return below(2) == 0;
        if (type == "string") {
            static char const* const kTexts[] = {
                "", "A", "Glossy", "ISO Coated v2", "\xC3\x9Cml\xC3\xA4ut \xE2\x82\xAC",
                "a<b&\"c\"",
            };
            return pick(kTexts);
        }
        if (type == "array") {
            nlohmann::json items = nlohmann::json::array();
            for (std::size_t i = below(5); i > 0; --i) items.push_back(value(n.at("items")));
            return items;
        }
        nlohmann::json object = nlohmann::json::object();
        for (auto const& [name, property] : n.at("properties").items()) {
            if (name != "$schema" && below(3) == 0) object[name] = value(property);
        }
        return object;
    }

    nlohmann::json schema_;
    std::mt19937 random_;
};

}  // namespace testsupport
