// The command-line tool: output, exit status, tracing, reproducibility.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "ExitStatus.h"
#include "jdf/Text.h"

// POSIX leaves this declaration to the program. startOnAPipe hands it to posix_spawn, so the child
// gets the test's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

class Cli : public ::testing::Test {
protected:
    using Outcome = testsupport::ToolRunner::Outcome;
    Outcome run(std::string const& arguments, std::string const& input = "", std::string const& env = "",
                fs::path const& output = {})
    {
        return tool_.run(arguments, input, env, output);
    }
    fs::path write(std::string const& name, std::string const& text) { return tool_.write(name, text); }

    testsupport::ToolRunner tool_;
    // Members are initialised in the order of declaration, so tool_ has to stay above this line,
    // which calls it.
    fs::path const& dir_ = tool_.dir();
};

}  // namespace

TEST_F(Cli, EncodesATicketFromStandardInputOrAFile)
{
    // The fixed SOURCE_DATE_EPOCH makes the time stamp predictable (1700000000 seconds after 1970
    // is 2023-11-14T22:13:20 UTC) and lets the two runs of this test be compared byte for byte.
    Outcome fromStdin = run("-", R"({"jobName": "Brochure"})", "SOURCE_DATE_EPOCH=1700000000");
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.err, "");
    // rfind(text, 0) can match only at position 0, so a result of 0 means "starts with text". The
    // other tests use the same idiom.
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

// Tickets and documents are told apart by their content in every encoding their formats allow,
// and read as they are: UTF-8 with or without a byte order mark, a document also in UTF-16 with
// its mark (either byte order). JSON is UTF-8 only: a ticket in UTF-16 is refused as what it is,
// not taken for a document.
TEST_F(Cli, TicketsAndDocumentsAreReadInEveryEncodingOfTheirFormat)
{
    std::string const ticket = R"({"jobName": "Broschüre €"})";
    Outcome const encoded = run("-", ticket, "SOURCE_DATE_EPOCH=1700000000");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(encoded.out).empty());
    // The text in UTF-16 behind its byte order mark.
    auto const utf16 = [](std::string const& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t const unit : JDF::toUtf16(text)) {
            char const high = static_cast<char>(unit >> 8);
            char const low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    std::string const declared = std::regex_replace(encoded.out, std::regex("UTF-8"), "UTF-16",
                                                    std::regex_constants::format_first_only);
    std::string const bom = "\xEF\xBB\xBF";

    // A ticket with a byte order mark encodes to the same document.
    fs::path const markedTicket = write("marked.json", bom + ticket);
    Outcome const fromMarked = run(markedTicket.string(), "", "SOURCE_DATE_EPOCH=1700000000");
    EXPECT_EQ(fromMarked.status, 0) << fromMarked.err;
    EXPECT_EQ(fromMarked.out, encoded.out);

    struct Document {
        char const* what;
        std::string bytes;
    };
    Document const documents[] = {
        {"UTF-8 with a byte order mark", bom + encoded.out},
        {"UTF-16, little-endian", utf16(declared, false)},
        {"UTF-16, big-endian", utf16(declared, true)},
    };
    for (Document const& d : documents) {
        SCOPED_TRACE(d.what);
        fs::path const file = write("document.jdf", d.bytes);
        Outcome const checked = run(testsupport::checkFlag() + " " + file.string());
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_NE(checked.out.find(": 0 errors"), std::string::npos) << checked.out;
        Outcome const read = run("--to-ticket " + file.string());
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(nlohmann::json::parse(read.out).value("jobName", ""), "Broschüre €");
        Outcome const asTicket = run(file.string());
        EXPECT_EQ(asTicket.status, vyr::tools::kExitUsage);
        EXPECT_NE(asTicket.err.find("is a JDF document (XML), not a JSON ticket"),
                  std::string::npos)
            << asTicket.err;
    }

    for (bool const bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        fs::path const file = write("wide.json", utf16(ticket, bigEndian));
        for (std::string const mode : {std::string(), testsupport::checkFlag() + " "}) {
            Outcome const refused = run(mode + file.string());
            EXPECT_EQ(refused.status, vyr::tools::kExitUsage);
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(refused.err, "jdfencode: " + file.string() +
                                       " is a JSON ticket in UTF-16; a ticket is UTF-8 text "
                                       "(with or without a byte order mark)\n");
        }
    }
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
        {"-", R"({"misc": )", "standard input: invalid ticket: malformed JSON"},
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
        SCOPED_TRACE(entry.name);
        // The meaning is plain text but becomes part of a regular expression, so the inner replace
        // puts a backslash before each special character ($& stands for the character matched): "a
        // (b)" becomes "a \(b\)". The line breaks at both ends make the entry fill a line by
        // itself, so a meaning that the help wraps onto a second line fails.
        std::regex const line("\n +" + std::to_string(entry.status) + " +" +
                              std::regex_replace(entry.meaning, std::regex(R"([()|/.^$*+?\[\]{}])"), R"(\$&)") +
                              "\n");
        EXPECT_TRUE(std::regex_search(r.out, line)) << entry.status << " " << entry.meaning;
    }
    // --from-jdf draws other systems' documents too.
    EXPECT_NE(r.out.find("--from-jdf DOC              draw this JDF document instead of encoding a ticket: any JDF "
                         "document, drawn as far as it has what the picture needs"),
              std::string::npos);
    // The help says which options go with which mode by its headings, never in CLI11's notes.
    for (char const* note : {"Needs:", "Excludes:", "with --check:"}) {
        EXPECT_EQ(r.out.find(note), std::string::npos) << note;
    }
}

TEST_F(Cli, VersionIsTheProjectVersion)
{
    Outcome r = run("--version");
    EXPECT_EQ(r.status, 0);
    // The version macro is a string literal, joined to its neighbours at compile time; the
    // comparison is exact, down to the single line break at the end.
    EXPECT_EQ(r.out, "jdfencode " JDFENC_PROJECT_VERSION "\n");
}

namespace {

// The description of a setting in the JSON Schema: its own, else that of the definition that it
// refers to (an enumeration's).
std::string schemaDescription(nlohmann::json const& schema, std::string const& record,
                              std::string const& key)
{
    nlohmann::json const& properties =
        record == "TicketSettings" ? schema["properties"] : schema["$defs"][record]["properties"];
    nlohmann::json const& setting = properties.at(key);
    if (setting.contains("description")) return setting["description"];
    std::string const ref = setting.at("$ref");
    return schema["$defs"][ref.substr(ref.rfind('/') + 1)].value("description", "");
}

}  // namespace

// A new user reads the unit of every length and weight and the meaning of every value of an
// integer-coded setting, in the reference and in the JSON Schema alike.
TEST_F(Cli, ReferenceAndSchemaGiveUnitsAndTheMeaningsOfValues)
{
    Outcome list = run("--list-settings");
    ASSERT_EQ(list.status, 0) << list.err;
    Outcome printed = run("--print-schema");
    ASSERT_EQ(printed.status, 0) << printed.err;
    nlohmann::json const schema = nlohmann::json::parse(printed.out);
    struct Case {
        char const* record;
        char const* key;
        std::vector<char const*> said;  // in its row of the reference and in its schema description
    };
    Case const cases[] = {
        {"MediaSettings", "mediaSizeWidth", {"tenths of a millimetre"}},
        {"MediaSettings", "mediaWeight", {"grams per square metre"}},
        {"UncategorizedSettings", "xshiftFront", {"tenths of a millimetre"}},
        {"TicketSettings", "runLength", {"number of copies"}},
        {"TicketSettings", "destination",
         {"2, 3: into a mailbox of the printer", "any other value: not into a mailbox"}},
        {"FinishingSettings", "jog", {"None (1)", "any other value: the sets offset in turn (Alternate)"}},
        {"FinishingSettings", "glueBinding",
         {"None (1)", "2: glue binding", "3: glue binding", "4: glue binding", "5: glue binding"}},
        {"UncategorizedSettings", "booklet", {"0, 1: no booklet", "2, 3: a booklet"}},
        {"MediaSettings", "mediaType", {"13: pre-cut tabs", "any other value: no media type written"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " " + c.key);
        std::string const start = std::string("| ") + c.record + " | " + c.key + " | ";
        std::size_t const at = list.out.find(start);
        ASSERT_NE(at, std::string::npos);
        std::string const row = list.out.substr(at, list.out.find('\n', at) - at);
        std::string const description = schemaDescription(schema, c.record, c.key);
        for (char const* text : c.said) {
            EXPECT_NE(row.find(text), std::string::npos) << row << "\nlacks: " << text;
            EXPECT_NE(description.find(text), std::string::npos)
                << description << "\nlacks: " << text;
        }
    }
}

TEST_F(Cli, TraceWritesOneLinePerRecordEndingWithTheMessage)
{
    // In the raw string \n stays a JSON escape, so the job name holds a real line break once
    // parsed. A trace that printed it as it is would start a line without the prefix, which the
    // loop below would report.
    Outcome r = run("--trace -", R"({"jobName": "two\nlines"})");
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.err);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // Without this, a run that traced nothing would pass the prefix loop, which would have no line
    // to look at.
    ASSERT_FALSE(all.empty());
    for (std::string const& l : all) EXPECT_EQ(l.rfind("JDFENCODER vyr::ctlrsvc::jdfencoder::JDFEncoder::", 0), 0u) << l;
    // The size is compared first because the subtraction is unsigned: for a line shorter than the
    // message it would wrap to a huge position and compare would throw.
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
    // The fold limit differs between the runs on purpose: this ticket asks for no folding, so the
    // option must leave no mark on the document. 86400 seconds is one day, hence the 1970-01-02
    // below.
    Outcome second = run("--zfold-limit 4200 -", ticket, "SOURCE_DATE_EPOCH=86400");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("TimeStamp=\"1970-01-02T00:00:00+00:00\""), std::string::npos);
}

TEST_F(Cli, AFailedOutputLeavesTheOldFileAndNoTemporaryFile)
{
    // This ticket must give a document larger than the file size limit used below; with a smaller
    // example the write would succeed and the second case would fail.
    fs::path const ticket = fs::path(EXAMPLES_DIR) / "full.json";
    struct Case {
        std::string name;
        std::string arguments;  // after -o FILE
        std::string env;
        int status;
        std::string message;
    };
    // Passing the file size limit raises SIGXFSZ, whose default action ends the process. Status 1
    // with the system's "File too large" therefore needs the tool to outlive the signal and see
    // the failed write.
    Case const cases[] = {
        {"invalid ticket", "-", "", 2, "invalid ticket"},
        // The file size limit stops the write part-way.
        {"write fails part-way", ticket.string(), "ulimit -f 2;", 1, "File too large"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, so that damage done by one case cannot be mistaken for the
        // work of the next.
        fs::path const output = write("old.jdf", "the old document");
        // The misspelt ticket on standard input matters to the first case, whose TICKET is "-";
        // the second names a file and so gets as far as writing.
        Outcome r = run("-o " + output.string() + " " + c.arguments, R"({"misc": {"plexity": "Duplx"}})", c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("jdfencode: "), std::string::npos);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(output), "the old document");
        for (fs::directory_entry const& entry : fs::directory_iterator(dir_)) {
            // The search is for the name with a dot before it, so old.jdf itself does not match,
            // while a temporary file such as .old.jdf with some suffix does.
            EXPECT_EQ(entry.path().filename().string().find(".old.jdf"), std::string::npos)
                << "left behind: " << entry.path();
        }
    }

    // A successful write replaces the file whole and keeps its mode.
    fs::path const output = write("old.jdf", "the old document");
    // Mode 0640. A new file put in the old one's place has the mode it was created with, so
    // keeping this one takes a step of its own in the tool.
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Outcome r = run("-o " + output.string() + " " + ticket.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(output).rfind("<?xml", 0), 0u);
    EXPECT_EQ(fs::status(output).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Cli, EveryModeFailsWhenItsStandardOutputCannotBeWritten)
{
    Outcome const encoded = run("-", "{}");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(encoded.out).empty());
    std::string const document = write("document.jdf", encoded.out).string();
    // A rule error: the check ends with 8 when its findings are written.
    std::string const faulty = write("faulty.jdf", R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="a" )"
                                                   R"(Type="Product" Version="1.5" JobPartID="p" Status="Waiting">)"
                                                   R"(<ResourceLinkPool><MediaLink rRef="none" Usage="Input"/>)"
                                                   R"(</ResourceLinkPool></JDF>)")
                                   .string();
    ASSERT_EQ(run("--check --no-schema " + faulty).status, vyr::tools::kExitCheckErrors);
    for (std::string const& arguments :
         {std::string("-"), "--check --no-schema " + document, "--check --no-schema --format json " + faulty,
          std::string("--list-settings"), std::string("--print-schema"), std::string("--version"),
          std::string("--help")}) {
        SCOPED_TRACE(arguments);
        Outcome const r = run(arguments, "{}", "", "/dev/full");
        EXPECT_EQ(r.status, vyr::tools::kExitFailed);
        EXPECT_EQ(r.err, "jdfencode: cannot write standard output: No space left on device\n");
    }
}

TEST_F(Cli, OutputPathsAreCheckedBeforeEncodingAndDashIsStandardOutput)
{
    // A folder that does not exist is named with the system's reason, even for a ticket that
    // would fail: nothing is encoded for an output that cannot be written.
    Outcome missing = run("-o " + (dir_ / "no/such/dir/out.jdf").string() + " -", R"({"misc": 3})");
    // Status 1, not the 2 that a bad ticket gives, shows that the output path was looked at before
    // the ticket.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "jdfencode: cannot write " + (dir_ / "no/such/dir/out.jdf").string() +
                               ": No such file or directory\n");
    Outcome folder = run("-o " + dir_.string() + " -", "{}");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;

    // The first dash is the output and the second is the ticket.
    Outcome dash = run("-o - -", R"({"jobName": "a"})", "SOURCE_DATE_EPOCH=0");
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, run("-", R"({"jobName": "a"})", "SOURCE_DATE_EPOCH=0").out);
    EXPECT_FALSE(fs::exists(dir_ / "-"));

    // A device is written, not replaced; a symbolic link keeps naming the file it names.
    EXPECT_EQ(run("-o /dev/null -", "{}").status, 0);
    // A document renamed over the device, which root could do, would leave a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::path const file = write("real.jdf", "old");
    fs::create_symlink(file, dir_ / "link.jdf");
    EXPECT_EQ(run("-o " + (dir_ / "link.jdf").string() + " -", "{}").status, 0);
    // Both halves are needed: the link must still be a link, and the new document must be in the
    // file it points to. Renaming onto the link's own path would fail the first and leave "old" in
    // the file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.jdf"));
    EXPECT_EQ(testsupport::readFile(file).rfind("<?xml", 0), 0u);
}

TEST_F(Cli, StandardInputThatCannotBeReadIsNotMalformedJson)
{
    // The first redirection closes descriptor 0, so reading fails at once; the second opens the
    // root folder, which can be opened but not read as a file. Neither may be taken for an empty
    // or malformed ticket.
    for (char const* redirect : {"<&-", "</"}) {
        SCOPED_TRACE(redirect);
        std::string const err = (dir_ / "stdin-err").string();
        // The command goes to the shell directly because run() supplies a standard input of its
        // own, and here the broken one is the point.
        std::string const command = std::string(JDFENCODE_PATH) + " - " + redirect + " >/dev/null 2>" + err;
        int const raw = std::system(command.c_str());
        // system() returns a wait status, not an exit status. WEXITSTATUS has a meaning only after
        // a normal exit, so the test stops here otherwise.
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
    // 253402300799 is the last second of the year 9999, and one second more would need a
    // five-digit year. 99999999999999999 still fits in 64 bits, so it has to be caught by the
    // range and not by a failed conversion. The last three are not made of digits alone.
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
        // The single quotes keep the trailing blank of "12 " in the value; the shell would drop it
        // otherwise.
        Outcome r = run("-", "{}", "SOURCE_DATE_EPOCH='" + c.value + "'");
        // A value that cannot be used costs a warning, not the document.
        EXPECT_EQ(r.status, 0);
        std::string const stamp = testsupport::attribute(r.out, "AuditPool/Created", "TimeStamp");
        if (!c.timeStamp.empty()) {
            EXPECT_EQ(stamp, c.timeStamp);
            EXPECT_EQ(r.err, "");
        } else {
            // A dateTime of this century, and a word on standard error.
            EXPECT_EQ(stamp.rfind("20", 0), 0u) << stamp;
            // The full form with its offset, as in 1970-01-01T00:00:00+00:00, is 25 characters: 10
            // for the date, 1 for the T, 8 for the time and 6 for the offset.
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
    // The note is 60 MiB, and ulimit -v 400000 (in KiB) leaves about 390 MiB of address space. One
    // copy fits, so the test relies on the tool needing several times the ticket's size; if it
    // came to need much less, the ticket would have to grow or the limit shrink. The ticket must
    // also stay within the default input size limit, or the status would be 2.
    fs::path const ticket = write("large.json", R"({"misc": {"operatorNotes": ")" +
                                                    std::string(60 * 1024 * 1024, 'x') + "\"}}");
    Outcome r = run(ticket.string(), "", "ulimit -v 400000;");
    // An exception that nobody catches ends in abort(), which is death by a signal and not an
    // exit; this tells the two apart before the status is compared.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "jdfencode: out of memory\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(Cli, MessagesSayWhatWasGivenAndWhatWasMeant)
{
    Outcome const encoded = run("-", R"({"jobName": "a"})", "SOURCE_DATE_EPOCH=0");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    std::string const doc = write("doc.jdf", encoded.out).string();
    std::string const ticket = write("ticket.json", R"({"jobName": "a"})").string();
    std::string const pdf = write("document.pdf", "%PDF-1.4\n").string();
    std::string const empty = write("empty.jdf", "").string();
    std::string const picture = (dir_ / "out.svg").string();
    std::string const package = "--package " + pdf + " ";
    std::string const submit = package + "--submit ";
    struct Case {
        std::string arguments;
        std::string input;
        int status;
        std::string message;  // part of standard error ("" when there is none)
    };
    Case const cases[] = {
        // A document where a ticket is meant, a ticket where a document is meant; a mode that
        // takes either decides by the content.
        {doc, "", 2, doc + " is a JDF document (XML), not a JSON ticket; --check and --preview take a document"},
        {"-", encoded.out, 2, "standard input is a JDF document (XML), not a JSON ticket"},
        {package + doc, "", 2, doc + " is a JDF document (XML), not a JSON ticket"},
        {"--preview " + picture + " --from-jdf " + ticket, "", 2,
         ticket + " is a JSON ticket, not a JDF document: give it as TICKET, without --from-jdf"},
        {"--preview " + picture + " " + doc, "", 0, ""},
        {"--preview " + picture + " -", encoded.out, 0, ""},
        {testsupport::checkFlag() + " " + empty, "", 2, empty + " is empty: neither a JDF document nor a JSON ticket"},
        {testsupport::checkFlag() + " -", " \n\t\n", 2, "standard input is empty"},
        // Numeric options: the option's name and its range.
        {"--zfold-limit abc -", "{}", 2, R"(--zfold-limit: expected a whole number from 1 to 100000, got "abc")"},
        {"--zfold-limit -5 -", "{}", 2, R"(--zfold-limit: expected a whole number from 1 to 100000, got "-5")"},
        {"--zfold-limit 100001 -", "{}", 2, "--zfold-limit: expected a whole number from 1 to 100000"},
        {"--zfold-limit 4200 -", "{}", 0, ""},
        {"--max-input-size 1M -", "{}", 2, R"(--max-input-size: expected a whole number from 1 to 1048576, got "1M")"},
        {"--max-input-size 1048577 -", "{}", 2, "--max-input-size: expected a whole number from 1 to 1048576"},
        {submit + "http://127.0.0.1:9/ --timeout 1.5 " + ticket, "", 2,
         R"(--timeout: expected a whole number from 1 to 86400, got "1.5")"},
        {submit + "http://127.0.0.1:9/ --timeout 86401 " + ticket, "", 2, "--timeout: expected a whole number from 1 to 86400"},
        // A URL that cannot be used is a usage error, before anything is encoded or sent.
        {submit + "http://127.0.0.1:99999/jmf " + ticket, "", 2,
         R"(--submit: expected an http:// or https:// URL with a host, got "http://127.0.0.1:99999/jmf")"},
        {submit + "'http://press example/jmf' " + ticket, "", 2, "--submit: expected an http:// or https:// URL"},
        {submit + "http:///jmf " + ticket, "", 2, "--submit: expected an http:// or https:// URL"},
        {submit + "ftp://127.0.0.1/jmf " + ticket, "", 2, "--submit: expected an http:// or https:// URL"},
        // Standard input is one of the two.
        {"--package - -", "{}", 2, "TICKET and --package DOCUMENT cannot both be standard input"},
        // Options that belong to a mode need its flag; modes exclude each other.
        {"--schema /tmp " + ticket, "", 2, "--schema requires --check"},
        {"--from-jdf " + doc, "", 2, "--from-jdf requires --preview"},
        {"--check --preview " + picture + " " + doc, "", 2, "--check excludes --preview"},
        {"--preview " + picture + " -o " + doc + " " + ticket, "", 2, "--output excludes --preview"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(picture);
        Outcome const r = run(c.arguments, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("Could not convert"), std::string::npos) << r.err;
        if (c.message.empty()) {
            // (A leak checker's summary may follow the drawing library's caches.)
            EXPECT_EQ(r.err.find("jdfencode: "), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.rfind("jdfencode: " + c.message, 0), 0u) << r.err;
        }
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
        // A picture of a document or of a ticket alike, only when it was asked for and drawn.
        if (c.arguments.rfind("--preview", 0) == 0 && c.status == 0) {
            EXPECT_NE(testsupport::readFile(picture).find("<svg"), std::string::npos);
        }
    }
}

TEST_F(Cli, AnOutputIsNeverOneOfTheInputs)
{
    std::string const ticketText = R"({"jobName": "mine"})";
    fs::path const ticket = write("ticket.json", ticketText);
    fs::path const pdf = write("document.pdf", "%PDF-1.4\nmy print file\n");
    // One file has to serve as both ticket and picture in the --preview cases. With --from-jdf its
    // JSON content would be refused too, so the expected message also shows that the same-file
    // check comes first.
    fs::path const picture = write("ticket.svg", ticketText);  // a ticket with a picture's name
    fs::create_symlink(ticket, dir_ / "link.json");
    // A hard link has a path of its own and is not a link that can be resolved, so comparing
    // paths, even resolved ones, would miss it; the files themselves have to be compared.
    fs::create_hard_link(ticket, dir_ / "hard.json");
    std::string const t = ticket.string();
    // The test runner gives standard input from the file "stdin" of its folder.
    std::string const standardInput = (dir_ / "stdin").string();
    struct Case {
        std::string arguments;
        std::string replaced;  // the input the output would replace, as the message names it
    };
    // The message names the input as it was given, not the file behind it: when link.json is the
    // output the text names ticket.json, and when link.json is the ticket it names link.json. With
    // --package there are two inputs, and the output is tried against each.
    Case const cases[] = {
        {"-o " + t + " " + t, t},
        {"-o " + (dir_ / "link.json").string() + " " + t, t},
        {"-o " + t + " " + (dir_ / "link.json").string(), (dir_ / "link.json").string()},
        {"-o " + (dir_ / "hard.json").string() + " " + t, t},
        {"-o " + standardInput + " -", "standard input"},
        {"--package " + pdf.string() + " -o " + pdf.string() + " " + t, pdf.string()},
        {"--package " + pdf.string() + " -o " + t + " " + t, t},
        {"--package - -o " + standardInput + " " + t, "standard input"},
        {"--preview " + picture.string() + " " + picture.string(), picture.string()},
        {"--preview " + picture.string() + " --from-jdf " + picture.string(), picture.string()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The ticket text is supplied in all cases, even those that read a file, because the
        // content of "stdin" is compared after each run.
        Outcome const r = run(c.arguments, ticketText);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("jdfencode: cannot write ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(": it is the same file as " + c.replaced + ", which it would replace\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(testsupport::readFile(ticket), ticketText);
        EXPECT_EQ(testsupport::readFile(standardInput), ticketText);
        EXPECT_EQ(testsupport::readFile(pdf), "%PDF-1.4\nmy print file\n");
        EXPECT_EQ(testsupport::readFile(picture), ticketText);
        EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
    }
    for (fs::directory_entry const& entry : fs::directory_iterator(dir_)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
    }
}

namespace {

// The hidden files of a folder (an output's temporary file is one).
std::vector<fs::path> hiddenFiles(fs::path const& dir)
{
    std::vector<fs::path> found;
    // directory_iterator leaves out "." and "..", so a name with a leading dot is a real entry.
    for (fs::directory_entry const& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().front() == '.') found.push_back(entry.path());
    }
    return found;
}

// The wait status of the process, which is killed if it has not ended within the bound below.
int endOf(pid_t pid)
{
    int status = 0;
    // 2000 rounds of 10 ms make the 20 seconds. With WNOHANG waitpid returns 0 while the process
    // runs and its pid once it has ended, which also reaps it, so this can be called only once for
    // a process.
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The status now normally reports SIGKILL, so a tool that hangs fails the caller's signal
    // check instead of blocking the test run.
    return status;
}

// jdfencode with the arguments, its standard input a pipe whose end the caller writes (feed),
// the signals at their default actions whatever the test was started with; -1 when it cannot
// be started.
pid_t startOnAPipe(std::vector<std::string> arguments, int& feed)
{
    // input[0] is the end the tool reads and input[1] the end kept for the caller.
    int input[2];
    if (::pipe(input) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // The child must not hold the writing end: a pipe reports end of file only when all its
    // writers are closed, so the tool would keep waiting even after the caller had closed feed.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal that is ignored stays ignored across exec. Under nohup, for instance, SIGHUP would
    // be ignored in the tool too, and the test would depend on how it was started.
    for (int const s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag posix_spawn disregards the set given above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // This has to come before the pointers are collected, because inserting moves the strings.
    // arguments is the function's own copy and outlives the spawn, so the pointers in argv stay
    // valid.
    arguments.insert(arguments.begin(), JDFENCODE_PATH);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, 0 for success, and takes the path as it is,
    // without searching PATH.
    int const spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    if (spawned != 0) {
        ::close(input[1]);
        return -1;
    }
    // From here the caller owns the writing end and must close it. On failure feed is left as it
    // was.
    feed = input[1];
    return pid;
}

}  // namespace

TEST_F(Cli, ASignalRemovesTheTemporaryOutputAndEndsTheTool)
{
    fs::path const ticket = write("ticket.json", R"({"jobName": "a"})");
    // A folder of its own, so that the hidden files counted in it can come only from the outputs.
    fs::path const outputs = dir_ / "outputs";
    fs::create_directory(outputs);
    // Each mode waits for standard input, a pipe that stays open, with its output begun.
    struct Case {
        char const* name;
        std::vector<std::string> arguments;
    };
    Case const cases[] = {
        {"encode", {"-o", (outputs / "job.jdf").string(), "-"}},
        {"package", {"--package", "-", "-o", (outputs / "job.mjd").string(), ticket.string()}},
        {"preview", {"--preview", (outputs / "job.svg").string(), "-"}},
    };
    for (Case const& c : cases) {
        for (int const signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + " " + ::strsignal(signal));
            // In each case the output path stands just before the last argument; a new case has to
            // keep to that.
            fs::path const target = c.arguments[c.arguments.size() - 2];
            // The stream is a temporary, closed at the end of this statement, so the old text is
            // in the file before the tool starts.
            std::ofstream(target) << "the old output";
            int feed = -1;
            pid_t const pid = startOnAPipe(c.arguments, feed);
            ASSERT_GT(pid, 0);
            // Waits up to 10 seconds (1000 times 10 ms) for the temporary file. A signal sent
            // before it exists would end the tool with nothing to remove and prove nothing.
            for (int i = 0; i < 1000 && hiddenFiles(outputs).empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(hiddenFiles(outputs).size(), 1u);
            ::kill(pid, signal);
            // The pipe is closed only after the tool has ended. Closed earlier, it would give the
            // tool an end of input, and it might finish by itself before the signal took effect.
            int const status = endOf(pid);
            ::close(feed);
            // The tool has to die of the signal itself, not exit with a status after cleaning up,
            // so that a shell or a parent process sees what ended it.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_TRUE(hiddenFiles(outputs).empty()) << hiddenFiles(outputs).front();
            EXPECT_EQ(testsupport::readFile(target), "the old output");
        }
    }
}

// The modes that need the packaging or the preview library are in modules of the tool, beside
// it: a tool without them still encodes and checks, and each of the other modes says which
// module it cannot load (its own; the help needs them all).
TEST_F(Cli, EncodingAndCheckingNeedNoModuleOfTheTool)
{
    fs::path const tool = dir_ / "bin" / "jdfencode";
    fs::create_directories(tool.parent_path());
    fs::copy_file(JDFENCODE_PATH, tool);
    auto const runAlone = [&](std::string const& arguments) {
        std::string const command = tool.string() + " " + arguments + " >" +
                                    (dir_ / "out").string() + " 2>" + (dir_ / "err").string();
        int const raw = std::system(command.c_str());
        return std::make_tuple(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                               testsupport::readFile(dir_ / "out"),
                               testsupport::readFile(dir_ / "err"));
    };
    fs::path const ticket = write("ticket.json", R"({"jobName": "alone"})");
    auto const [encoded, document, encodeErr] = runAlone(ticket.string());
    EXPECT_EQ(encoded, vyr::tools::kExitOk) << encodeErr;
    auto const [checked, report, checkErr] =
        runAlone(testsupport::checkFlag() + " " + write("document.jdf", document).string());
    EXPECT_EQ(checked, vyr::tools::kExitOk) << checkErr;
    EXPECT_NE(report.find("0 errors"), std::string::npos) << report;

    struct Case {
        std::string arguments;
        char const* module;
    };
    Case const cases[] = {
        {"--preview " + (dir_ / "picture.svg").string() + " " + ticket.string(), "preview"},
        {"--package " + ticket.string() + " " + ticket.string(), "package"},
        {"--help", "package"},
    };
    for (Case const& c : cases) {
        auto const [status, out, err] = runAlone(c.arguments);
        EXPECT_EQ(status, vyr::tools::kExitFailed) << c.arguments;
        EXPECT_EQ(out, "") << c.arguments;
        EXPECT_NE(err.find(std::string("cannot load the ") + c.module + " module of jdfencode"),
                  std::string::npos)
            << c.arguments << ": " << err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "picture.svg"));

    // With the preview module beside it (as in the build tree), the preview needs no other.
    fs::path const modules = dir_ / "lib" / "jdfencode";
    fs::create_directories(modules);
    fs::copy_file(JDFENCODE_PREVIEW_MODULE_PATH, modules / "jdfencode-preview.so");
    auto const [previewed, none, previewErr] = runAlone(cases[0].arguments);
    EXPECT_EQ(previewed, vyr::tools::kExitOk) << previewErr;
    EXPECT_TRUE(fs::exists(dir_ / "picture.svg"));
}

TEST_F(Cli, ModesExcludeEachOtherAndTheirOptionsNeedTheirFlag)
{
    // The modes as the help shows them: a heading for each, the mode's flag first under it, then
    // its own options, each with a value when the help names one.
    Outcome const help = run("--help");
    ASSERT_EQ(help.status, 0);
    struct Option {
        std::string name;
        std::string value;  // the help's name of its value, "" for a flag
    };
    std::vector<std::vector<Option>> modes;
    std::istringstream lines(help.out);
    std::string line;
    std::regex const optionLine(R"(^  (--[a-z][a-z-]*)( [A-Z]+)?( |:|$))");
    bool inMode = false;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!line.empty() && line.front() != ' ' && line.back() == ':') {
            inMode = line != "Options:" && line != "Positionals:" && line.rfind("Options of ", 0) != 0 &&
                     line != "Exit status:";
            if (inMode) modes.emplace_back();
        } else if (inMode && std::regex_search(line, match, optionLine)) {
            modes.back().push_back({match[1], match[2].str()});
        }
    }
    ASSERT_GE(modes.size(), 5u) << help.out;
    // A value that each option takes, so that only the mode's rules can refuse it.
    std::map<std::string, std::string> const values = {
        {"", ""},           {" FILE", " x.svg"}, {" DOCUMENT", " x.pdf"}, {" DOC", " x.jdf"},
        {" DIR", " /tmp"},  {" FORMAT", " json"}, {" URL", " http://127.0.0.1:9/"},
        {" S", " 5"},       {" ID", " id"},      {" QUEUEENTRYID", " qe-1"},
        {" ADDR", " 127.0.0.1:0"},
    };
    auto given = [&](Option const& option) { return option.name + values.at(option.value); };
    for (std::size_t i = 0; i < modes.size(); ++i) {
        for (std::size_t j = i + 1; j < modes.size(); ++j) {
            std::string const arguments = given(modes[i].front()) + " " + given(modes[j].front());
            SCOPED_TRACE(arguments);
            Outcome const r = run(arguments);
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(" excludes "), std::string::npos) << r.err;
        }
        for (std::size_t k = 1; k < modes[i].size(); ++k) {
            std::string const arguments = given(modes[i][k]);
            SCOPED_TRACE(arguments);
            Outcome const r = run(arguments);
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(modes[i][k].name + " requires --"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Cli, AnOptionOfAModeNeedsThatModeBesideAnother)
{
    // Each option given with a mode (or a device mode) that it does not serve: a usage error
    // that names the option and what it needs.
    std::string const device = "--device http://127.0.0.1:9/jmf ";
    std::string const package = "--package x.pdf ";
    struct Case {
        std::string arguments;
        std::string message;
    };
    Case const cases[] = {
        {device + "--queue --poll 3", "--poll requires --wait"},
        {device + "--status --poll 3", "--poll requires --wait"},
        {package + "--submit http://127.0.0.1:9/jmf --poll 3 x.json", "--poll requires --wait"},
        {device + "--status --all", "--all requires --queue"},
        {device + "--wait qe-1 --all", "--all requires --queue"},
        {device + "--status --format json", "--format requires --check, --queue or --to-ticket"},
        {package + "--submit http://127.0.0.1:9/jmf --format json x.json", "--format requires --check, --queue or --to-ticket"},
        {package + "--timeout 5 x.json", "--timeout requires --submit or --device"},
        {package + "--max-time 5 x.json", "--max-time requires --submit or --device"},
        {package + "--wait x.json", "--wait requires --device or --submit"},
        {package + "--verbose x.json", "--verbose requires --check, --device or --submit"},
        {"--preview x.svg --verbose x.json", "--verbose requires --check, --device or --submit"},
        {"--preview x.svg --schema /tmp x.json", "--schema requires --check"},
        {"--check --from-jdf x.jdf", "--from-jdf requires --preview"},
        {device + "--queue --jmf", "--jmf requires --package"},
        {"--check --sender-id x x.jdf", "--sender-id requires --package"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = run(c.arguments);
        EXPECT_EQ(r.status, vyr::tools::kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
