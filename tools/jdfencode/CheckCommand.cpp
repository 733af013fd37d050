#include "CheckCommand.h"

#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Subject.h"
#include "jdfcheck/Check.h"

namespace vyr {
namespace tools {

namespace {

namespace check = ctlrsvc::jdfcheck;

constexpr char kText[] = "text";
constexpr char kJson[] = "json";

std::string dumped(nlohmann::json const& object)
{
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string schemaSummary(check::Report const& report)
{
    if (report.schemaChecked) {
        return "schema pass against " + report.schemaDirectory + " (JDF " + report.schemaVersion +
               ")";
    }
    return "schema pass skipped (" + report.schemaSkipped + ")";
}

void printText(check::Report const& report, std::string const& source)
{
    for (check::Finding const& f : report.findings) {
        std::cout << f.line << ':' << f.column << ": " << f.path
                  << (f.attribute.empty() ? "" : "@" + f.attribute) << ": "
                  << check::severityName(f.severity) << ": " << f.message
                  << (f.reason.empty() ? "" : " (" + f.reason + ")") << '\n';
    }
    std::cout << source << ": " << report.errors << (report.errors == 1 ? " error, " : " errors, ")
              << report.expected << " expected"
              << (report.warnings != 0 ? ", " + std::to_string(report.warnings) +
                                             (report.warnings == 1 ? " warning" : " warnings")
                                       : "")
              << (report.unlisted != 0 ? " (" + std::to_string(report.unlisted) + " not listed)"
                                       : "")
              << (report.ours ? "; the encoder's document" : "") << "; " << schemaSummary(report)
              << '\n';
}

void printJson(check::Report const& report, std::string const& source)
{
    for (check::Finding const& f : report.findings) {
        nlohmann::json line = {
            {"kind", "finding"},
            {"severity", check::severityName(f.severity)},
            {"pass", check::passName(f.pass)},
            {"rule", check::ruleName(f.rule)},
            {"line", f.line},
            {"column", f.column},
            {"path", f.path},
            {"attribute", f.attribute},
            {"message", f.message},
        };
        if (!f.reason.empty()) line["reason"] = f.reason;
        std::cout << dumped(line) << '\n';
    }
    nlohmann::json summary = {
        {"kind", "summary"},
        {"file", source},
        {"errors", report.errors},
        {"expected", report.expected},
        {"warnings", report.warnings},
        {"unlisted", report.unlisted},
        {"ours", report.ours},
        {"schemaChecked", report.schemaChecked},
        {"schemaDirectory", report.schemaDirectory},
    };
    if (report.schemaChecked) {
        summary["schemaVersion"] = report.schemaVersion;
    } else {
        summary["schemaSkipped"] = report.schemaSkipped;
    }
    std::cout << dumped(summary) << '\n';
}

}  // namespace

void CheckCommand::addOptions(CLI::App& app, CLI::Option*)
{
    app.add_option("--schema", schemaDir_,
                   "the directory of JDF.xsd (default: $JDFENC_SCHEMA_DIR, else the one "
                   "configured at build time)")
        ->type_name("DIR");
    app.add_option("--format", format_, "text (default) or json (one object per line)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({kText, kJson}));
}

int CheckCommand::run(Invocation const& invocation)
{
    requireSubject(invocation, "FILE");
    std::string const directory =
        schemaDir_.empty() ? check::defaultSchemaDirectory() : schemaDir_;
    check::Checker checker(directory);
    if (!schemaDir_.empty() && !checker.hasSchema()) {
        throw ToolError(kExitUsage, "--schema " + schemaDir_ + ": " + checker.schemaProblem());
    }
    Subject subject = readSubject(invocation.subject, invocation.maxInputBytes, "the file");
    std::string source = subject.name();
    if (subject.content == Content::Empty) {
        throw ToolError(kExitUsage, source + " is empty: neither a JDF document nor a JSON ticket");
    }
    if (subject.content == Content::Ticket) source += " (the document of the ticket)";
    std::string const text = documentOf(std::move(subject), Content::Document, invocation.encode);
    check::Report report;
    try {
        report = checker.check(text);
    } catch (check::Unreadable const& e) {
        std::string const where = e.line() == 0
                                      ? std::string()
                                      : " (line " + std::to_string(e.line()) + ", column " +
                                            std::to_string(e.column()) + ")";
        throw ToolError(kExitUsage, source + ": cannot be checked" + where + ": " + e.what());
    }
    if (format_ == kJson) {
        printJson(report, source);
    } else {
        printText(report, source);
    }
    return report.errors == 0 ? kExitOk : kExitCheckErrors;
}

}  // namespace tools
}  // namespace vyr
