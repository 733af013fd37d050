// Checks that the reader of documents into tickets (libjdfin) must pass on any bytes, shared by
// its fuzz target and the tests:
//
// - it answers a reading or refuses the bytes with a reason, and throws nothing;
// - a ticket that it reads writes as a JSON ticket that the JSON reader takes back (so valid
//   against the JSON Schema of tickets) as the same ticket;
// - that ticket encodes under the checks of TicketChecks.h, and the document it encodes to
//   reads back into a ticket that encodes to that same document (but for a page program of
//   front and back covers, whose streams the reader cannot always take apart: there it is
//   read back).
//
// Each returns its problems; empty when the input passes.
#pragma once

#include <string>
#include <vector>

#include "TicketChecks.h"
#include "jdfin/TicketReader.h"
#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketJsonTesting.h"

namespace jdfinchecks {

namespace jdfin = vyr::ctlrsvc::jdfin;

using Problems = std::vector<std::string>;

// A document without the Created audit's time stamp, for comparing two encodings.
inline std::string withoutTimeStamp(std::string document)
{
    std::string const key = "TimeStamp=\"";
    std::size_t const at = document.find(key);
    if (at == std::string::npos) return document;
    std::size_t const end = document.find('"', at + key.size());
    return end == std::string::npos ? document : document.erase(at, end - at);
}

// A page program of front and back covers.
inline bool frontAndBackCovers(vyr::iface::ticketsettingsi::TicketSettings const& ticket)
{
    return ticket.hasPageProgram() && ticket.getMisc().hasCover() &&
           ticket.getMisc().getCover() == vyr::iface::ticketsettingsi::Cover::FrontBack;
}

// The problems of the ticket that a reading gave: its JSON and its document.
inline Problems ticketProblems(jdfin::TicketReading const& reading)
{
    Problems problems;
    std::string const json = vyr::tools::writeTicketJson(reading.ticket);
    try {
        vyr::iface::ticketsettingsi::TicketSettings const again = vyr::tools::readTicketJson(json);
        if (vyr::tools::testing::describeTicket(again) != vyr::tools::testing::describeTicket(reading.ticket)) {
            problems.push_back("the JSON ticket reads back into another ticket:\n" + json);
        }
    } catch (std::exception const& e) {
        problems.push_back(std::string("the JSON ticket is refused: ") + e.what() + "\n" + json);
        return problems;
    }
    ticketchecks::EncodeOutcome const outcome = ticketchecks::encodeChecked(reading.ticket);
    problems.insert(problems.end(), outcome.problems.begin(), outcome.problems.end());
    if (!outcome.encoded || !problems.empty()) return problems;
    jdfin::TicketReading const back = jdfin::readTicket(outcome.document);
    if (back.status != jdfin::ReadStatus::Read) {
        problems.push_back("the encoded document is not read back: " + back.problem);
        return problems;
    }
    if (frontAndBackCovers(reading.ticket)) return problems;
    ticketchecks::EncodeOutcome const again = ticketchecks::encodeChecked(back.ticket);
    if (withoutTimeStamp(again.document) != withoutTimeStamp(outcome.document)) {
        problems.push_back("the encoded document does not read back into its own ticket:\n" +
                           vyr::tools::writeTicketJson(back.ticket));
    }
    return problems;
}

// The reader's problems with the bytes as a JDF document.
inline Problems readBackProblems(std::string const& bytes)
{
    jdfin::TicketReading reading;
    try {
        reading = jdfin::readTicket(bytes);
    } catch (std::exception const& e) {
        return {std::string("the reader threw: ") + e.what()};
    }
    if (reading.status != jdfin::ReadStatus::Read) {
        if (reading.problem.empty()) return {"a refusal without a reason"};
        return {};
    }
    if (!reading.problem.empty()) return {"a reading with a problem: " + reading.problem};
    return ticketProblems(reading);
}

}  // namespace jdfinchecks
