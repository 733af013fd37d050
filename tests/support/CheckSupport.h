// The helpers of the checker's tests: the checkers with the tests' schema and without, a text
// with one part replaced, and a report's findings as lines for failure messages.
#pragma once

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "jdfcheck/Check.h"

namespace testsupport {

inline vyr::ctlrsvc::jdfcheck::Checker const& withSchema()
{
    static vyr::ctlrsvc::jdfcheck::Checker const checker(
        vyr::ctlrsvc::jdfcheck::defaultSchemaDirectory());
    return checker;
}

inline vyr::ctlrsvc::jdfcheck::Checker const& rulesOnly()
{
    static vyr::ctlrsvc::jdfcheck::Checker const checker("");
    return checker;
}

inline std::string replaced(std::string text, std::string const& from, std::string const& to)
{
    std::size_t const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline std::string listed(vyr::ctlrsvc::jdfcheck::Report const& report)
{
    namespace check = vyr::ctlrsvc::jdfcheck;
    std::ostringstream text;
    for (check::Finding const& f : report.findings) {
        text << "  " << f.line << ":" << f.column << " " << f.path << "@" << f.attribute << " "
             << check::severityName(f.severity) << " " << check::ruleName(f.rule) << ": "
             << f.message << "\n";
    }
    return text.str();
}

}  // namespace testsupport
