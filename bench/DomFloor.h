// The DOM floor: what any encoder that goes through a Xerces DOM pays for a document of a given
// size, measured as reading the document text into a DOM and serialising the DOM back to a
// UTF-8 string.
#pragma once

#include <memory>
#include <string>

namespace jdfbench {

class DomFloor {
public:
    // Needs the XML platform to be initialised.
    DomFloor();
    ~DomFloor();
    DomFloor(DomFloor const&) = delete;
    DomFloor& operator=(DomFloor const&) = delete;

    // Parses the text (namespace-aware, not validating) and serialises the document again;
    // returns the UTF-8 text. Throws std::runtime_error when the text is not well-formed.
    std::string roundTrip(std::string const& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jdfbench
