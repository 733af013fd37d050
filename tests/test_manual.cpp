// The manual page jdfencode(1): man renders it without warnings, it describes every option
// that jdfencode --help lists, and its exit statuses are the tool's table.
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EncoderTestSupport.h"
#include "ExitStatus.h"

namespace {

std::string const kPage = std::string(SOURCE_DIR) + "/docs/jdfencode.1";

// The page's source, with the hyphens that it writes as \- as plain hyphens.
std::string pageSource()
{
    return std::regex_replace(testsupport::readFile(kPage), std::regex(R"(\\-)"), "-");
}

// What the shell command writes on standard output, and its exit status.
struct Command {
    std::string out;
    int status = -1;
};

Command runShell(std::string const& command)
{
    Command result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    result.status = ::pclose(pipe);
    return result;
}

}  // namespace

TEST(ManualPage, RendersWithoutWarnings)
{
    Command const rendered = runShell("MANWIDTH=80 man -l " + kPage);
    ASSERT_EQ(rendered.status, 0);
    for (char const* section : {"NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT"}) {
        EXPECT_NE(rendered.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    }
    // man --warnings writes the formatter's warnings on standard error, which is kept here.
    Command const warnings = runShell("MANWIDTH=80 man --warnings -l " + kPage + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.out, "");
}

TEST(ManualPage, DescribesEveryOptionOfTheHelp)
{
    testsupport::ToolRunner tool;
    testsupport::ToolRunner::Outcome const help = tool.run("--help");
    ASSERT_EQ(help.status, 0);
    std::string const page = pageSource();
    ASSERT_FALSE(page.empty());

    std::regex const option(R"((^|[ ,])(--?[a-z][a-z-]*))");
    std::set<std::string> options;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
        options.insert((*it)[2]);
    }
    ASSERT_TRUE(options.count("--help") == 1 && options.count("-o") == 1) << help.out;
    for (std::string const& name : options) {
        EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^a-z-])" + name + "([^a-z-]|$)"))) << name;
    }
}

TEST(ManualPage, ListsExactlyTheExitStatusesOfTheTool)
{
    // Each entry of the EXIT STATUS section is ".TP", ".B <status>" and its text on the lines
    // up to the next request.
    std::istringstream page(pageSource());
    std::vector<std::pair<int, std::string>> listed;
    bool inSection = false;
    bool inEntry = false;
    std::string line;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) inSection = line == ".SH \"EXIT STATUS\"";
        if (!inSection) continue;
        if (line.rfind(".B ", 0) == 0 && inEntry && listed.back().second.empty()) {
            listed.back().first = std::stoi(line.substr(3));
            continue;
        }
        if (line.rfind(".", 0) == 0) {
            inEntry = line == ".TP";
            if (inEntry) listed.emplace_back(-1, "");
            continue;
        }
        if (inEntry) listed.back().second += (listed.back().second.empty() ? "" : " ") + line;
    }
    std::vector<std::pair<int, std::string>> table;
    for (vyr::tools::ExitStatusEntry const& entry : vyr::tools::kExitStatuses) {
        table.emplace_back(entry.status, entry.meaning);
    }
    EXPECT_EQ(listed, table);
}

TEST(ManualPage, SynopsisGivesEveryModeAllItsOptions)
{
    testsupport::ToolRunner tool;
    testsupport::ToolRunner::Outcome const help = tool.run("--help");
    ASSERT_EQ(help.status, 0);
    // The help's headings, each with the first name of each option under it.
    std::vector<std::pair<std::string, std::vector<std::string>>> headings;
    std::istringstream helpLines(help.out);
    std::string line;
    std::regex const optionLine(R"(^  (--?[a-z][a-z-]*))");
    while (std::getline(helpLines, line)) {
        std::smatch match;
        if (!line.empty() && line.back() == ':' && line.front() != ' ') {
            headings.emplace_back(line.substr(0, line.size() - 1), std::vector<std::string>());
        } else if (!headings.empty() && std::regex_search(line, match, optionLine)) {
            headings.back().second.push_back(match[1]);
        }
    }
    // The synopsis, one entry per mode line.
    std::string const page = pageSource();
    std::size_t const from = page.find(".SH SYNOPSIS\n");
    std::size_t const to = page.find(".SH DESCRIPTION\n");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    std::vector<std::string> entries(1);
    std::istringstream synopsis(page.substr(from, to - from));
    while (std::getline(synopsis, line)) {
        if (line == ".br") entries.emplace_back();
        entries.back() += " " + line + " ";
    }
    auto names = [](std::string const& entry, std::string const& option) {
        return std::regex_search(entry, std::regex("[^a-z-]" + option + "[^a-z-]"));
    };
    std::set<std::string> checked;
    for (auto const& [heading, options] : headings) {
        if (heading == "Options" || heading == "Positionals" || options.empty()) continue;
        SCOPED_TRACE(heading);
        bool const shared = heading.rfind("Options of ", 0) == 0;
        // A mode's options are in the entries of its flag (its first option) together; the
        // options of the modes that read a ticket are in each entry that reads one.
        std::vector<std::string> groups(shared ? 0 : 1);
        for (std::string const& entry : entries) {
            bool const readsTicket = entry.find(" TICKET") != std::string::npos ||
                                     std::regex_search(entry, std::regex(R"(FILE\s*$)"));
            if (shared && readsTicket) groups.push_back(entry);
            if (!shared && names(entry, options.front())) groups.front() += entry;
        }
        for (std::string const& group : groups) {
            ASSERT_FALSE(group.empty()) << "no synopsis entry for " << options.front();
            for (std::string const& option : options) {
                if (shared && option == "-o") continue;  // only the modes that write a file
                EXPECT_TRUE(names(group, option)) << option << " in " << group;
                checked.insert(option);
            }
        }
    }
    EXPECT_TRUE(checked.count("--check") == 1 && checked.count("--max-input-size") == 1);
}
