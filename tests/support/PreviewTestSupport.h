// Helpers of the preview tests: the model of an encoded ticket, the example tickets, and a look
// for a part of a text among the model's lines.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"
#include "jdfpreview/Preview.h"

namespace testsupport {

// The model of the document that a ticket encodes to (the document is schema-checked).
inline vyr::ctlrsvc::jdfpreview::PreviewModel modelOf(std::string const& json)
{
    Encoded const e = encodeJson(json);
    EXPECT_TRUE(e.ok) << json;
    return vyr::ctlrsvc::jdfpreview::readPreviewModel(e.xml);
}

inline std::string exampleText(char const* name) { return readFile(std::filesystem::path(EXAMPLES_DIR) / name); }

// Whether one of the lines holds that part.
inline bool hasText(std::vector<std::string> const& lines, std::string const& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](std::string const& line) { return line.find(part) != std::string::npos; });
}

}  // namespace testsupport
