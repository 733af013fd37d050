// Hostile documents, generated: each with the refusal (ReadError's reason text) that every
// reader of JDF gives it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct HostileDocument {
    char const* name;
    std::string text;
    std::string refusal;
};

std::vector<HostileDocument> hostileDocuments();

}  // namespace testsupport
