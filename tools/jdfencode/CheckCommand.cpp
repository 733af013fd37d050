#include "CheckCommand.h"

#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "jdfcheck/Check.h"

namespace vyr {
namespace tools {

namespace {

namespace check = ctlrsvc::jdfcheck;

constexpr char kText[] = "text";
constexpr char kJson[] = "json";

// A JSON ticket starts with "{" (after an optional byte order mark and blanks); anything else
// is taken for a JDF document.
bool isTicket(std::string const& text)
{
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    at = text.find_first_not_of(" \t\r\n", at);
    return at != std::string::npos && text[at] == '{';
}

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

CLI::Option* addCheckOptions(CLI::App& app, CheckOptions& options)
{
    CLI::Option* checkFlag = app.add_flag(
        "--check", options.enabled,
        "check FILE (a JDF document, or a JSON ticket whose document is checked) against the JDF "
        "schema and the rules a schema cannot express; exit status 0 when only expected findings "
        "remain, 1 when there are errors, 2 when FILE cannot be read or is not XML");
    app.add_option("--schema", options.schemaDir,
                   "with --check: the directory of JDF.xsd (default: $JDFENC_SCHEMA_DIR, else the "
                   "one configured at build time)")
        ->type_name("DIR")
        ->needs(checkFlag);
    app.add_option("--format", options.format,
                   "with --check: text (default) or json (one object per line)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({kText, kJson}))
        ->needs(checkFlag);
    return checkFlag;
}

int runCheck(CheckOptions const& options, std::string const& path, std::size_t maxInputBytes,
             EncodeOptions encode)
{
    if (path.empty()) {
        throw ToolError(kExitUsage, "FILE is required\nRun with --help for more information.");
    }
    std::string const directory =
        options.schemaDir.empty() ? check::defaultSchemaDirectory() : options.schemaDir;
    check::Checker checker(directory);
    if (!options.schemaDir.empty() && !checker.hasSchema()) {
        throw ToolError(kExitUsage,
                        "--schema " + options.schemaDir + ": " + checker.schemaProblem());
    }
    std::string text = readInput(path, maxInputBytes, "the file");
    std::string source = path == "-" ? std::string("standard input") : path;
    if (isTicket(text)) {
        warnAboutSourceDateEpoch();
        encode.jobId = path;
        text = encodeTicketText(std::move(text), encode);
        source += " (the document of the ticket)";
    }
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
    if (options.format == kJson) {
        printJson(report, source);
    } else {
        printText(report, source);
    }
    return report.errors == 0 ? kExitOk : kExitFailed;
}

}  // namespace tools
}  // namespace vyr
