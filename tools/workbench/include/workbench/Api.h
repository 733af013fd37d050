// The workbench's JSON API over the libraries: what the page asks of the server, one function
// per request. Each takes the request's body (or its fields) and gives the whole answer, so that
// the server only routes and the benchmarks measure the same round trip as the page.
#pragma once

#include <string>

#include "jdfcheck/Check.h"

namespace vyr {
namespace tools {
namespace workbench {

// An answer: its HTTP status, media type and body; a download also names its file.
struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string filename;  // "" unless the answer is a file to save
};

// A device that the server talks to: a URL that the package library takes (http or https,
// no redirects) and bounds that keep a request's thread from waiting long on it.
struct DeviceRequest {
    std::string url;
    std::string entry;    // a queue entry's ID, for commands and following
    std::string command;  // "hold", "resume", "abort", "remove"
    std::string seen;     // following: the entry's state that the page shows, "" at first
};

class Api {
public:
    // The checker reads the schemas of schemaDirectory (jdfcheck::defaultSchemaDirectory() by
    // default); without them the page's check runs the rules alone and says so.
    explicit Api(std::string const& schemaDirectory);

    Reply schema() const;    // the JSON Schema of tickets
    Reply settings() const;  // the settings reference: units and accepted values by record and key

    // What the page shows after an edit: the ticket read (or the reader's message with its path,
    // 422), its document, the preview as SVG and the check's findings.
    Reply render(std::string const& ticketJson) const;
    // The document of the ticket, as a file.
    Reply document(std::string const& ticketJson) const;
    // A JDF document (or MIME package) read back into a ticket, with the reader's notes.
    Reply toTicket(std::string const& document) const;
    // The MIME package of the ticket's document and the print file, as a file.
    Reply package(std::string const& ticketJson, std::string printFile) const;
    // The package with its SubmitQueueEntry, sent to the device; the device's answer.
    Reply submit(std::string const& ticketJson, std::string printFile,
                 DeviceRequest const& device) const;
    // The device's queue and its job phases.
    Reply queue(DeviceRequest const& device) const;
    // A command on one queue entry.
    Reply command(DeviceRequest const& device) const;
    // Where one entry is once its state differs from the one seen, or it has ended.
    Reply follow(DeviceRequest const& device) const;

private:
    ctlrsvc::jdfcheck::Checker checker_;
};

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
