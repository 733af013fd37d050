// The command-line tool: output, exit status, tracing, reproducibility.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EncoderTestSupport.h"

namespace fs = std::filesystem;

namespace {

class Cli : public ::testing::Test {
protected:
    using Outcome = testsupport::ToolRunner::Outcome;
    Outcome run(std::string const& arguments, std::string const& input = "", std::string const& env = "")
    {
        return tool_.run(arguments, input, env);
    }
    fs::path write(std::string const& name, std::string const& text) { return tool_.write(name, text); }

    testsupport::ToolRunner tool_;
    fs::path const& dir_ = tool_.dir();
};

}  // namespace

TEST_F(Cli, EncodesATicketFromStandardInputOrAFile)
{
    Outcome fromStdin = run("-", R"({"jobName": "Brochure"})", "SOURCE_DATE_EPOCH=1700000000");
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.err, "");
    EXPECT_EQ(fromStdin.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(fromStdin.out).empty());
    EXPECT_EQ(testsupport::attribute(fromStdin.out, "AuditPool/Created", "TimeStamp"),
              "2023-11-14T22:13:20+00:00");

    // The same ticket from a file, into a file: the same bytes.
    fs::path ticket = write("ticket.json", R"({"jobName": "Brochure"})");
    fs::path output = dir_ / "out.jdf";
    Outcome toFile = run("-o " + output.string() + " " + ticket.string(), "", "SOURCE_DATE_EPOCH=1700000000");
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(testsupport::readFile(output), fromStdin.out);
}

TEST_F(Cli, InvalidTicketsAndUsageErrorsExitWithTwoAndWriteNothing)
{
    struct Case {
        std::string arguments;
        std::string input;
        std::string message;  // part of standard error
    };
    Case const cases[] = {
        {"-", R"({"misc": {"plexity": "Duplx"}})",
         R"(misc.plexity: unknown value "Duplx" (expected an integer or one of Simplex, Duplex))"},
        {"-", R"({"finishing": {"foldMethd": 2}})", "finishing.foldMethd: unknown key"},
        {"-", R"({"misc": )", "(ticket): malformed JSON"},
        {"", "{}", "TICKET is required"},
        {"--no-such-option -", "{}", "--no-such-option"},
        {"--zfold-limit many -", "{}", "--zfold-limit"},
        {"/nonexistent/ticket.json", "", "cannot read /nonexistent/ticket.json"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments + " < " + c.input);
        Outcome r = run(c.arguments, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(Cli, HelpDescribesTheOptionsAndExitStatus)
{
    Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (char const* word : {"TICKET", "--trace", "--zfold-limit", "-o", "Exit status", "SOURCE_DATE_EPOCH"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

TEST_F(Cli, VersionIsTheProjectVersion)
{
    Outcome r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "jdfencode " JDFENC_PROJECT_VERSION "\n");
}

TEST_F(Cli, TraceWritesOneLinePerRecordEndingWithTheMessage)
{
    Outcome r = run("--trace -", R"({"jobName": "two\nlines"})");
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.err);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_FALSE(all.empty());
    for (std::string const& l : all) EXPECT_EQ(l.rfind("JDFENCODER vyr::ctlrsvc::jdfencoder::JDFEncoder::", 0), 0u) << l;
    auto endsWith = [&](std::string const& message) {
        return std::any_of(all.begin(), all.end(), [&](std::string const& l) {
            return l.size() >= message.size() && l.compare(l.size() - message.size(), message.size(), message) == 0;
        });
    };
    EXPECT_TRUE(endsWith(": Initializing JDF encode..."));
    EXPECT_TRUE(endsWith(": Creating JDF..."));
    // Without --trace, nothing goes to standard error.
    EXPECT_EQ(run("-", "{}").err, "");
}

TEST_F(Cli, SameTicketGivesTheSameBytes)
{
    std::string const ticket = R"({"jobName": "a", "misc": {"operatorNotes": "n", "cover": "Back"}})";
    Outcome first = run("-", ticket, "SOURCE_DATE_EPOCH=86400");
    Outcome second = run("--zfold-limit 4200 -", ticket, "SOURCE_DATE_EPOCH=86400");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("TimeStamp=\"1970-01-02T00:00:00+00:00\""), std::string::npos);
}
