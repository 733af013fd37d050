// The command-line tool: output, exit status, tracing, reproducibility.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "EncoderTestSupport.h"
#include "ExitStatus.h"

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
         R"(misc.plexity: unknown value "Duplx" (did you mean "Duplex"? expected an integer or one of Simplex, Duplex))"},
        {"-", R"({"finishing": {"foldMethd": 2}})", "finishing.foldMethd: unknown key"},
        {"-", R"({"misc": )", "(ticket): malformed JSON"},
        {"", "{}", "TICKET is required"},
        {"--no-such-option -", "{}", "--no-such-option"},
        {"--zfold-limit many -", "{}", "--zfold-limit"},
        {"/nonexistent/ticket.json", "", "cannot read /nonexistent/ticket.json: No such file"},
        {"-o '' -", "{}", "FILE must not be empty"},
        {"--list-settings -", "{}", "TICKET excludes --list-settings"},
        {"--print-schema ticket.json", "", "TICKET excludes --print-schema"},
        {"--list-settings --print-schema", "", "excludes"},
        // Input beyond the limit is refused before it is all read, however long it goes on.
        {"--max-input-size 1 /dev/zero", "", "/dev/zero: the ticket is larger than 1 MiB"},
        {"--max-input-size 1 -", std::string(1024 * 1024 + 1, ' '), "standard input: the ticket is larger than 1 MiB"},
        {"--max-input-size 0 -", "{}", "--max-input-size"},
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
    // Every status of the table on a line of its own: the status, then its meaning.
    for (vyr::tools::ExitStatusEntry const& entry : vyr::tools::kExitStatuses) {
        std::regex const line("\n +" + std::to_string(entry.status) + " +" +
                              std::regex_replace(entry.meaning, std::regex(R"([()|/.^$*+?\[\]{}])"), R"(\$&)") +
                              "\n");
        EXPECT_TRUE(std::regex_search(r.out, line)) << entry.status << " " << entry.meaning;
    }
    // The help says which options go with which mode by its headings, never in CLI11's notes.
    for (char const* note : {"Needs:", "Excludes:", "with --check:"}) {
        EXPECT_EQ(r.out.find(note), std::string::npos) << note;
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

TEST_F(Cli, AFailedOutputLeavesTheOldFileAndNoTemporaryFile)
{
    fs::path const ticket = fs::path(EXAMPLES_DIR) / "full.json";
    struct Case {
        std::string name;
        std::string arguments;  // after -o FILE
        std::string env;
        int status;
        std::string message;
    };
    Case const cases[] = {
        {"invalid ticket", "-", "", 2, "invalid ticket"},
        // The file size limit stops the write part-way.
        {"write fails part-way", ticket.string(), "ulimit -f 2;", 1, "File too large"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const output = write("old.jdf", "the old document");
        Outcome r = run("-o " + output.string() + " " + c.arguments, R"({"misc": {"plexity": "Duplx"}})", c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("jdfencode: "), std::string::npos);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(output), "the old document");
        for (fs::directory_entry const& entry : fs::directory_iterator(dir_)) {
            EXPECT_EQ(entry.path().filename().string().find(".old.jdf"), std::string::npos)
                << "left behind: " << entry.path();
        }
    }

    // A successful write replaces the file whole and keeps its mode.
    fs::path const output = write("old.jdf", "the old document");
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Outcome r = run("-o " + output.string() + " " + ticket.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(output).rfind("<?xml", 0), 0u);
    EXPECT_EQ(fs::status(output).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Cli, OutputPathsAreCheckedBeforeEncodingAndDashIsStandardOutput)
{
    // A folder that does not exist is named with the system's reason, even for a ticket that
    // would fail: nothing is encoded for an output that cannot be written.
    Outcome missing = run("-o " + (dir_ / "no/such/dir/out.jdf").string() + " -", R"({"misc": 3})");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "jdfencode: cannot write " + (dir_ / "no/such/dir/out.jdf").string() +
                               ": No such file or directory\n");
    Outcome folder = run("-o " + dir_.string() + " -", "{}");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;

    Outcome dash = run("-o - -", R"({"jobName": "a"})", "SOURCE_DATE_EPOCH=0");
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, run("-", R"({"jobName": "a"})", "SOURCE_DATE_EPOCH=0").out);
    EXPECT_FALSE(fs::exists(dir_ / "-"));

    // A device is written, not replaced; a symbolic link keeps naming the file it names.
    EXPECT_EQ(run("-o /dev/null -", "{}").status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::path const file = write("real.jdf", "old");
    fs::create_symlink(file, dir_ / "link.jdf");
    EXPECT_EQ(run("-o " + (dir_ / "link.jdf").string() + " -", "{}").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.jdf"));
    EXPECT_EQ(testsupport::readFile(file).rfind("<?xml", 0), 0u);
}

TEST_F(Cli, StandardInputThatCannotBeReadIsNotMalformedJson)
{
    for (char const* redirect : {"<&-", "</"}) {
        SCOPED_TRACE(redirect);
        std::string const err = (dir_ / "stdin-err").string();
        std::string const command = std::string(JDFENCODE_PATH) + " - " + redirect + " >/dev/null 2>" + err;
        int const raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        EXPECT_EQ(testsupport::readFile(err).rfind("jdfencode: cannot read the ticket from standard input: ", 0), 0u)
            << testsupport::readFile(err);
    }
}

TEST_F(Cli, SourceDateEpochOutsideTheDateTimeRangeIsIgnoredWithAWarning)
{
    struct Case {
        std::string value;
        std::string timeStamp;  // "" : the current time
    };
    Case const cases[] = {
        {"0", "1970-01-01T00:00:00+00:00"},
        {"253402300799", "9999-12-31T23:59:59+00:00"},
        {"253402300800", ""},
        {"99999999999999999", ""},
        {"-1", ""},
        {"1e9", ""},
        {"12 ", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        Outcome r = run("-", "{}", "SOURCE_DATE_EPOCH='" + c.value + "'");
        EXPECT_EQ(r.status, 0);
        std::string const stamp = testsupport::attribute(r.out, "AuditPool/Created", "TimeStamp");
        if (!c.timeStamp.empty()) {
            EXPECT_EQ(stamp, c.timeStamp);
            EXPECT_EQ(r.err, "");
        } else {
            // A dateTime of this century, and a word on standard error.
            EXPECT_EQ(stamp.rfind("20", 0), 0u) << stamp;
            EXPECT_EQ(stamp.size(), 25u) << stamp;
            EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Cli, OutOfMemoryIsAMessageNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
    fs::path const ticket = write("large.json", R"({"misc": {"operatorNotes": ")" +
                                                    std::string(60 * 1024 * 1024, 'x') + "\"}}");
    Outcome r = run(ticket.string(), "", "ulimit -v 400000;");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "jdfencode: out of memory\n");
    EXPECT_EQ(r.out, "");
}
