#include "CheckCommand.h"

#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Subject.h"
#include "jdfcheck/Check.h"

namespace vyr {
namespace tools {

namespace {

namespace check = ctlrsvc::jdfcheck;

// The two values that --format accepts. The default in CheckCommand.h is spelled out separately,
// so a change to kText has to be made there as well.
constexpr char kText[] = "text";
constexpr char kJson[] = "json";

constexpr char kRulesAlone[] = "--no-schema: the rules alone";

// The schema directory: --schema DIR, else $JDFENC_SCHEMA_DIR, else the installed schemas;
// none is a usage error that says where the tool looked and how to give one.
std::string schemaDirectory(std::string const& given)
{
    if (!given.empty()) return given;
    // An empty result moves the search on to the error. The installed directory is asked for again
    // below just to word that message: a path means a place without a schema, an empty string
    // means no place was found.
    std::string const directory = check::defaultSchemaDirectory();
    if (!directory.empty()) return directory;
    std::string const installed = check::installedSchemaDirectory();
    throw ToolError(kExitUsage,
                    "no JDF schema to check against: JDFENC_SCHEMA_DIR is not set and " +
                        (installed.empty() ? std::string("the installed schemas cannot be found")
                                           : installed + " holds no schema") +
                        " (the jdfencoder-schema package installs it there); install that "
                        "package, set JDFENC_SCHEMA_DIR or give --schema DIR (a directory of "
                        "JDF.xsd, or of one folder per JDF version), or check the rules alone "
                        "with --no-schema");
}

// The usage error of a schema that cannot be loaded: where it came from and why.
ToolError noSchema(std::string const& given, std::string const& problem)
{
    // The checker was handed a bare directory, so its origin is worked out again here, in the
    // order that schemaDirectory uses. A variable that is set but empty counts as not set.
    char const* variable = std::getenv("JDFENC_SCHEMA_DIR");
    std::string const from = !given.empty() ? "--schema " + given
                             : variable != nullptr && *variable != '\0'
                                 ? std::string("JDFENC_SCHEMA_DIR=") + variable
                                 : std::string("the installed schemas");
    return ToolError(kExitUsage, from + ": " + problem +
                                     " (give a directory of JDF.xsd, or --no-schema for the "
                                     "rules alone)");
}

std::string dumped(nlohmann::json const& object)
{
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw in the middle of the output. The indent of -1 keeps the object on one line.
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

// Whether a finding is listed: with --errors, the expected ones are counted only.
bool listed(check::Finding const& f, bool errorsOnly)
{
    return !errorsOnly || f.severity != check::Severity::Expected;
}

void printText(check::Report const& report, std::string const& source, bool errorsOnly)
{
    for (check::Finding const& f : report.findings) {
        if (!listed(f, errorsOnly)) continue;
        std::cout << f.line << ':' << f.column << ": " << f.path
                  << (f.attribute.empty() ? "" : "@" + f.attribute) << ": "
                  << check::severityName(f.severity) << ": " << f.message
                  << (f.reason.empty() ? "" : " (" + f.reason + ")") << '\n';
    }
    std::cout << source << ": " << report.errors << (report.errors == 1 ? " error, " : " errors, ")
              << report.expected << " expected"
              << (errorsOnly && report.expected != 0 ? " (not shown)" : "")
              << (report.warnings != 0 ? ", " + std::to_string(report.warnings) +
                                             (report.warnings == 1 ? " warning" : " warnings")
                                       : "")
              << (report.unlisted != 0 ? " (" + std::to_string(report.unlisted) + " not listed)"
                                       : "")
              << (report.ours ? "; the encoder's document" : "") << "; " << schemaSummary(report)
              << '\n';
}

void printJson(check::Report const& report, std::string const& source, bool errorsOnly)
{
    for (check::Finding const& f : report.findings) {
        if (!listed(f, errorsOnly)) continue;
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
    CLI::Option* schema =
        app.add_option("--schema", schemaDir_,
                       "the schema: a directory of JDF.xsd (every document is checked against "
                       "it), or a directory of one folder per version (1.5/JDF.xsd: each document "
                       "against its own Version's). Default: $JDFENC_SCHEMA_DIR, else the "
                       "installed schemas (the jdfencoder-schema package)")
            ->type_name("DIR");
    app.add_flag("--no-schema", noSchema_,
                 "check the rules alone, without a schema pass (the summary says so)")
        ->excludes(schema);
    app.add_flag("--verbose", verbose_,
                 "say on standard error which schema was used and how its grammar was loaded "
                 "(which grammar cache, or why a cache was not used); with --device and --submit: "
                 "every line of the device's texts, not the first alone");
    app.add_flag("--complete", complete_,
                 "check besides that each process of a node has the links that the schema's "
                 "process tables say it needs, and each element the children that the schema's "
                 "constraints say it needs (findings of rule complete)");
    app.add_flag("--errors", errorsOnly_,
                 "list errors and warnings only: expected findings are counted in the summary "
                 "but not listed");
    app.add_option("--format", format_, "text (default) or json (one object per line)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({kText, kJson}));
}

int CheckCommand::run(Invocation const& invocation)
{
    requireSubject(invocation, "FILE");
    std::string const directory = noSchema_ ? std::string() : schemaDirectory(schemaDir_);
    check::Checker checker(directory);
    if (!noSchema_ && !checker.hasSchema()) throw noSchema(schemaDir_, checker.schemaProblem());
    Subject subject = readSubject(invocation.subject, invocation.maxInputBytes, "the file");
    std::string source = subject.name();
    if (subject.content == Content::Empty) {
        throw ToolError(kExitUsage, source + " is empty: neither a JDF document nor a JSON ticket");
    }
    if (subject.content == Content::Ticket) source += " (the document of the ticket)";
    std::string const text = documentOf(std::move(subject), Content::Document, invocation.encode);
    check::Report report;
    try {
        check::CheckOptions options;
        options.complete = complete_;
        report = checker.check(text, options);
    } catch (check::Unreadable const& e) {
        std::string const where = e.line() == 0
                                      ? std::string()
                                      : " (line " + std::to_string(e.line()) + ", column " +
                                            std::to_string(e.column()) + ")";
        throw ToolError(kExitUsage, source + ": cannot be checked" + where + ": " + e.what());
    }
    if (!noSchema_ && !report.schemaChecked) throw noSchema(schemaDir_, report.schemaSkipped);
    if (verbose_ && report.schemaChecked) {
        std::cerr << "jdfencode: schema " << report.schemaDirectory << " (JDF "
                  << report.schemaVersion << ")\n";
        for (std::string const& note : report.grammarNotes)
            std::cerr << "jdfencode: " << note << '\n';
    }
    if (noSchema_) report.schemaSkipped = kRulesAlone;
    if (format_ == kJson) {
        printJson(report, source, errorsOnly_);
    } else {
        printText(report, source, errorsOnly_);
    }
    return report.errors == 0 ? kExitOk : kExitCheckErrors;
}

}  // namespace tools
}  // namespace vyr
