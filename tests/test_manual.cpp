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
    // The page writes a hyphen of an option as \-.
    std::string const page = std::regex_replace(testsupport::readFile(kPage), std::regex(R"(\\-)"), "-");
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
    // up to the next request; the page writes a hyphen as \-.
    std::istringstream page(std::regex_replace(testsupport::readFile(kPage), std::regex(R"(\\-)"), "-"));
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
