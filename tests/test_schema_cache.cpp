// The schemas of the checker: where they are found, the schema of a document's own version, and
// the grammar cache (the grammar file shipped beside a schema and the user's cache), which must
// never change a verdict: a cache that does not belong to the schema and this Xerces is ignored.
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"
#include "jdfcheck/Check.h"
#include "jdfcheck/CheckTesting.h"

namespace {

namespace check = vyr::ctlrsvc::jdfcheck;
namespace fs = std::filesystem;
using Outcome = testsupport::ToolRunner::Outcome;

// The text with the first "from" replaced (a failure when there is none).
std::string replaced(std::string text, std::string const& from, std::string const& to)
{
    std::size_t const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string reference(char const* name)
{
    return testsupport::readFile(fs::path(SOURCE_DIR) / "tests" / "reference" / name);
}

// The encoder's document of examples/full.json with faults of each kind: the schema's alone,
// the rules' alone, both, an attribute that the schema's version history deprecates, none
// beyond the expected findings.
std::vector<std::string> faultyDocuments()
{
    std::string const full = reference("full.jdf");
    return {
        full,
        replaced(full, "Status=\"Waiting\"", "Status=\"Pondering\""),
        replaced(full, "<CustomerInfoLink Usage=\"Input\" rRef=\"r1\"/>",
                 "<CustomerInfoLink Usage=\"Input\" rRef=\"r99\"/>"),
        replaced(replaced(full, "JobPartID=\"p1\"", "JobPartID=\"p1\" Colour=\"blue\""),
                 "<CustomerInfo ", "<CustomerInfo Unknown=\"1\" "),
        replaced(full, "Version=\"1.5\"", "Version=\"1.9\""),
        replaced(full, "ID=\"r6\"", "HoleCount=\"6\" ID=\"r6\""),
    };
}

bool hasNote(std::string const& err, std::string const& note)
{
    return err.find(note) != std::string::npos;
}

// The value of a grammar file's header line ("key <value>").
std::string headerValue(std::string const& grammar, std::string const& name)
{
    std::size_t const at = grammar.find("\n" + name + " ");
    if (at == std::string::npos) return {};
    std::size_t const start = at + name.size() + 2;
    return grammar.substr(start, grammar.find('\n', start) - start);
}

// The end of a process that the test forked: the signal that ended it, or 0 (also when it does
// not end within a bound, and is killed).
int endingSignal(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return 0;
}

// The write end of the pipe on which a forked check says that it is writing the grammar.
int gWriting = -1;

// The grammar write hook of a forked check: says so, then waits (a bounded while) for its end.
void sayWritingAndWait()
{
    char const c = 'w';
    if (::write(gWriting, &c, 1) != 1) return;
    for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A copy of the JDF 1.5 schema (no grammar beside it) and a cache folder of its own, so that
// each test starts without a grammar file anywhere.
class SchemaCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* source = std::getenv("JDFENC_SCHEMA_DIR");
        if (source == nullptr || !fs::exists(fs::path(source) / "JDF.xsd"))
            GTEST_SKIP() << "no JDF schema (set JDFENC_SCHEMA_DIR)";
        schema_ = tool_.dir() / "schema" / "1.5";
        fs::create_directories(schema_);
        for (fs::directory_entry const& file : fs::directory_iterator(source)) {
            if (file.path().extension() == ".xsd")
                fs::copy_file(file.path(), schema_ / file.path().filename());
        }
        cache_ = tool_.dir() / "cache";
    }

    // jdfencode --check --verbose of a document against the copy, within a bound (whatever is
    // at the grammar files' paths, a check ends).
    Outcome check(std::string const& document, std::string const& options = "--format json")
    {
        fs::path const file = tool_.write("document.jdf", document);
        return tool_.run("--check --verbose " + options + " --schema " + schema_.string() + " " +
                             file.string(),
                         "", "XDG_CACHE_HOME=" + cache_.string() + " timeout 120");
    }

    std::vector<fs::path> cacheFiles() const
    {
        std::vector<fs::path> files;
        fs::path const folder = cache_ / "jdfencoder" / "grammar";
        if (!fs::exists(folder)) return files;
        for (fs::directory_entry const& file : fs::directory_iterator(folder))
            files.push_back(file.path());
        return files;
    }

    testsupport::ToolRunner tool_;
    fs::path schema_;
    fs::path cache_;
};

TEST_F(SchemaCopy, TheCacheGivesTheSameFindingsAsTheCompiledSchema)
{
    std::vector<std::string> const documents = faultyDocuments();
    std::vector<Outcome> compiled;
    for (std::string const& document : documents) {
        fs::remove_all(cache_);
        compiled.push_back(check(document));
        EXPECT_TRUE(
            hasNote(compiled.back().err, "grammar compiled and written to " + cache_.string()))
            << compiled.back().err;
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        Outcome const cached = check(documents[i]);
        EXPECT_TRUE(hasNote(cached.err, "grammar read from " + cache_.string())) << cached.err;
        EXPECT_FALSE(hasNote(cached.err, "version history not kept")) << cached.err;
        EXPECT_EQ(cached.status, compiled[i].status) << i;
        EXPECT_EQ(cached.out, compiled[i].out) << i;
    }
    // The faults gave errors of both passes, the deprecated attribute a warning; the sound
    // document nothing.
    EXPECT_EQ(compiled[0].status, 0) << compiled[0].out;
    for (std::size_t i = 1; i + 1 < documents.size(); ++i) EXPECT_EQ(compiled[i].status, 8) << i;
    EXPECT_NE(compiled[1].out.find("\"pass\":\"schema\""), std::string::npos) << compiled[1].out;
    EXPECT_NE(compiled[2].out.find("\"pass\":\"rules\""), std::string::npos) << compiled[2].out;
    EXPECT_NE(compiled[5].out.find("\"rule\":\"deprecated\""), std::string::npos)
        << compiled[5].out;
    // One cache file, and no temporary file beside it.
    EXPECT_EQ(cacheFiles().size(), 1u);
}

// A grammar file that does not belong to the schema and this Xerces is ignored, whatever is
// wrong with it, and the schema is compiled: the verdict is the compiled schema's.
TEST_F(SchemaCopy, AGrammarFileThatDoesNotBelongIsIgnored)
{
    std::string const document = faultyDocuments()[1];
    Outcome const expected = check(document);
    ASSERT_EQ(expected.status, 8) << expected.err;
    check::compileGrammar(schema_.string());
    fs::path const shipped = schema_ / "JDF.grammar";
    std::string const good = testsupport::readFile(shipped);
    // The serialised grammar follows the header's last line, "checksum <hex digits>".
    std::size_t const body = good.find('\n', good.find("\nchecksum ") + 1) + 1;
    std::string corrupt = good;
    corrupt[body + (good.size() - body) / 2] ^= 0x20;
    // The version history comes first.
    std::string corruptHistory = good;
    corruptHistory[body + 12] ^= 0x20;
    std::string foreign = replaced(good, "xerces-", "xerces-0.");
    // A file of an earlier format (4), as caches made before still hold.
    std::string const earlierFormat =
        "jdfencoder grammar 4" + good.substr(good.find('\n'));
    // The header is checked too: its lines, and the key that says whose grammar it is.
    std::string const corruptVersion = replaced(good, "\nversion V1.5", "\nversion V1.3");
    std::string const corruptHistoryLength = replaced(good, "\nhistory ", "\nhistory 1");
    std::string const other =
        testsupport::readFile(fs::path(JDFENC_SCHEMA_STAGE) / "1.3" / "JDF.grammar");
    std::string const relabelled =
        replaced(other, headerValue(other, "key"), headerValue(good, "key"));
    struct Case {
        char const* name;
        std::string bytes;
        char const* note;
    };
    std::vector<Case> const cases = {
        {"corrupt", corrupt, "is corrupt"},
        {"corrupt version history", corruptHistory, "is corrupt"},
        {"corrupt version line", corruptVersion, "is corrupt"},
        {"corrupt history length", corruptHistoryLength, "is corrupt"},
        {"another schema's grammar under this key", relabelled, "is corrupt"},
        {"truncated", good.substr(0, good.size() - 4096), "is truncated"},
        {"foreign", foreign, "was made by another Xerces or machine"},
        {"an earlier format", earlierFormat, "is not a grammar file of this checker"},
        {"not a grammar", "{\"grammar\": true}\n", "is not a grammar file of this checker"},
        {"empty", "", "is not a grammar file of this checker"},
    };
    for (Case const& c : cases) {
        std::ofstream(shipped, std::ios::binary | std::ios::trunc) << c.bytes;
        fs::remove_all(cache_);
        Outcome const r = check(document);
        EXPECT_TRUE(hasNote(r.err, "grammar cache not used: " + shipped.string() + " " + c.note))
            << c.name << ": " << r.err;
        EXPECT_TRUE(hasNote(r.err, "grammar compiled and written to")) << c.name << ": " << r.err;
        EXPECT_EQ(r.status, expected.status) << c.name;
        EXPECT_EQ(r.out, expected.out) << c.name;
    }
    // The good one is read, and gives the same verdict.
    std::ofstream(shipped, std::ios::binary | std::ios::trunc) << good;
    Outcome const r = check(document);
    EXPECT_TRUE(hasNote(r.err, "grammar read from " + shipped.string())) << r.err;
    EXPECT_EQ(r.out, expected.out);
}

// Any file that the schema's loading reads, changed after its grammar was made, makes the
// grammar stale, whatever its name: the verdict is that of the changed schema.
TEST_F(SchemaCopy, AChangeToAnyFileOfTheSchemaMakesItsGrammarStale)
{
    std::string const document = faultyDocuments()[1];
    // An included file that is not named *.xsd.
    std::string const root = testsupport::readFile(schema_ / "JDF.xsd");
    std::ofstream(schema_ / "JDF.xsd", std::ios::trunc)
        << replaced(root, "<xs:include schemaLocation=\"JDFCore.xsd\"/>",
                    "<xs:include schemaLocation=\"JDFCore.xsd\"/><xs:include "
                    "schemaLocation=\"Extra.part\"/>");
    std::string const extra =
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "targetNamespace=\"http://www.CIP4.org/JDFSchema_1_1\"/>\n";
    std::ofstream(schema_ / "Extra.part") << extra;
    struct Case {
        char const* file;
        std::string changed;
    };
    std::string const types = testsupport::readFile(schema_ / "JDFTypes.xsd");
    std::vector<Case> const cases = {
        {"JDFTypes.xsd", types + "<!-- changed -->\n"},
        {"Extra.part", extra + "<!-- changed -->\n"},
    };
    fs::path const shipped = schema_ / "JDF.grammar";
    for (Case const& c : cases) {
        std::string const before = testsupport::readFile(schema_ / c.file);
        check::compileGrammar(schema_.string());
        fs::remove_all(cache_);
        Outcome const fresh = check(document);
        EXPECT_TRUE(hasNote(fresh.err, "grammar read from " + shipped.string())) << fresh.err;
        std::ofstream(schema_ / c.file, std::ios::trunc) << c.changed;
        Outcome const stale = check(document);
        EXPECT_TRUE(hasNote(stale.err, shipped.string() + " was made from other schema files"))
            << c.file << ": " << stale.err;
        fs::remove(shipped);
        fs::remove_all(cache_);
        Outcome const cold = check(document);
        EXPECT_EQ(stale.status, cold.status) << c.file << ": " << stale.err;
        EXPECT_EQ(stale.out, cold.out) << c.file;
        std::ofstream(schema_ / c.file, std::ios::trunc) << before;
    }
}

// The findings of a report, one line each.
std::string findingLines(check::Report const& report)
{
    std::string lines;
    for (check::Finding const& f : report.findings)
        lines += std::to_string(f.line) + ":" + std::to_string(f.column) + " " + f.message + "\n";
    return lines;
}

// The mends that loading applies to the schema files are part of the key: a grammar made with
// the library's own mends is stale for a loading with any other set (fewer, one more, the same
// in another order), and each set gets a grammar of its own in the cache. None of these sets
// changes the verdict on a 1.5 document.
TEST_F(SchemaCopy, AGrammarMadeWithOtherMendsIsStale)
{
    using Mends = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        char const* name;
        Mends const* mends;  // null: the library's own
        char const* note;
    };
    Mends const none;
    Mends const oneMore = {{"<!-- in no schema -->", ""}};
    Mends const twoInOneOrder = {{"\\~", "~"}, {"<!-- in no schema -->", ""}};
    Mends const twoInTheOther = {{"<!-- in no schema -->", ""}, {"\\~", "~"}};
    std::vector<Case> const cases = {
        {"none", &none, "was made from other schema files or mends (stale)"},
        {"one that matches nothing", &oneMore, "was made from other schema files or mends"},
        {"two in one order", &twoInOneOrder, "was made from other schema files or mends"},
        {"the same two in the other order", &twoInTheOther, "was made from other schema files"},
        {"the library's own", nullptr, nullptr},
    };
    std::string const document = faultyDocuments()[1];
    check::compileGrammar(schema_.string());
    ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    std::string expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        // A copy of its own, grammar file included: a process keeps the grammar of a folder.
        fs::path const copy = tool_.dir() / ("mends" + std::to_string(i)) / "1.5";
        fs::create_directories(copy.parent_path());
        fs::copy(schema_, copy, fs::copy_options::recursive);
        check::testing::setSchemaMends(c.mends);
        check::Report const report = check::Checker(copy.string()).check(document);
        check::testing::setSchemaMends(nullptr);
        std::string notes;
        for (std::string const& note : report.grammarNotes) notes += note + "\n";
        fs::path const shipped = copy / "JDF.grammar";
        if (c.note == nullptr) {
            EXPECT_TRUE(hasNote(notes, "grammar read from " + shipped.string())) << notes;
        } else {
            EXPECT_TRUE(
                hasNote(notes, "grammar cache not used: " + shipped.string() + " " + c.note))
                << c.name << ": " << notes;
            EXPECT_TRUE(hasNote(notes, "grammar compiled and written to " + cache_.string()))
                << c.name << ": " << notes;
        }
        EXPECT_EQ(report.errors, 1u) << c.name;
        if (expected.empty()) expected = findingLines(report);
        EXPECT_EQ(findingLines(report), expected) << c.name;
    }
    // One grammar for each set but the library's own, which was read from beside the schema.
    EXPECT_EQ(cacheFiles().size(), cases.size() - 1);
}

// Whatever is at a grammar file's path, only a regular file of a grammar's size is read: a FIFO
// is not waited for, a (sparse) file far larger than any grammar of the schema is not read; such
// a file is ignored like any that does not belong.
TEST_F(SchemaCopy, OnlyARegularFileOfAGrammarsSizeIsRead)
{
    std::string const document = faultyDocuments()[1];
    Outcome const expected = check(document);
    ASSERT_EQ(expected.status, 8) << expected.err;
    std::vector<fs::path> const written = cacheFiles();
    ASSERT_EQ(written.size(), 1u);
    struct Case {
        char const* name;
        fs::path path;
        char const* note;
    };
    std::vector<Case> const cases = {
        {"a FIFO", schema_ / "JDF.grammar", "is not a regular file"},
        {"a sparse file", written[0], "is larger than a grammar of this schema can be"},
    };
    for (Case const& c : cases) {
        fs::remove(c.path);
        if (c.path == written[0]) {
            std::ofstream(c.path).close();
            fs::resize_file(c.path, std::uintmax_t(100) << 30);
        } else {
            ASSERT_EQ(::mkfifo(c.path.c_str(), 0644), 0) << std::strerror(errno);
        }
        Outcome const r = check(document);
        EXPECT_TRUE(hasNote(r.err, "grammar cache not used: " + c.path.string() + " " + c.note))
            << c.name << ": " << r.err;
        EXPECT_EQ(r.status, expected.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, expected.out) << c.name;
        fs::remove(schema_ / "JDF.grammar");
    }
    // The sparse file was replaced by the grammar.
    EXPECT_LT(fs::file_size(written[0]), std::uintmax_t(1) << 30);
}

TEST_F(SchemaCopy, TwoChecksAtOnceLeaveOneGoodCache)
{
    std::string const document = faultyDocuments()[1];
    fs::path const file = tool_.write("document.jdf", document);
    std::string const command =
        "--check --format json --schema " + schema_.string() + " " + file.string();
    std::string const env = "XDG_CACHE_HOME=" + cache_.string();
    auto const run = [&] {
        testsupport::ToolRunner own;
        return own.run(command, "", env);
    };
    std::future<Outcome> first = std::async(std::launch::async, run);
    std::future<Outcome> second = std::async(std::launch::async, run);
    Outcome const a = first.get();
    Outcome const b = second.get();
    EXPECT_EQ(a.status, 8) << a.err;
    EXPECT_EQ(b.status, 8) << b.err;
    EXPECT_EQ(a.out, b.out);
    std::vector<fs::path> const files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".grammar");
    Outcome const after = check(document);
    EXPECT_TRUE(hasNote(after.err, "grammar read from " + files[0].string())) << after.err;
    EXPECT_EQ(after.out, a.out);
}

// A check whose write of the cache is cut short, by any signal, leaves no file behind, and
// nothing in the way of the next check's write.
TEST_F(SchemaCopy, AWriteOfTheCacheCutShortLeavesNothing)
{
    for (int const signal : {SIGTERM, SIGINT, SIGKILL}) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t const pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipe[0]);
            gWriting = pipe[1];
            ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
            check::testing::setGrammarWriteHook(sayWritingAndWait);
            check::Checker const checker(schema_.string());
            ::_exit(checker.hasSchema() ? 0 : 1);
        }
        ::close(pipe[1]);
        pollfd said{pipe[0], POLLIN, 0};
        char c = 0;
        bool const writing = ::poll(&said, 1, 120000) == 1 && ::read(pipe[0], &c, 1) == 1;
        ::close(pipe[0]);
        ::kill(pid, signal);
        EXPECT_EQ(endingSignal(pid), signal) << strsignal(signal);
        EXPECT_TRUE(writing) << strsignal(signal);
        EXPECT_EQ(cacheFiles(), std::vector<fs::path>()) << strsignal(signal);
    }
    Outcome const r = check(faultyDocuments()[1]);
    EXPECT_TRUE(hasNote(r.err, "grammar compiled and written to " + cache_.string())) << r.err;
    EXPECT_EQ(cacheFiles().size(), 1u);
}

// A temporary file of the cache that a writer killed long ago left (the folder has no unnamed
// files, or an earlier checker wrote it) is removed by the next write; a recent one is another
// writer's and stays, as does what is no such temporary.
TEST_F(SchemaCopy, AnAbandonedTemporaryOfTheCacheIsRemovedByTheNextWrite)
{
    fs::path const folder = cache_ / "jdfencoder" / "grammar";
    fs::create_directories(folder);
    struct Case {
        char const* name;
        std::chrono::hours age;
        bool removed;
    };
    Case const cases[] = {
        {"0123456789abcdef-xerces.grammar.Ab12Cd", std::chrono::hours(2), true},
        {"0123456789abcdef-xerces.grammar.Ef34Gh", std::chrono::hours(0), false},
        {"notes.grammar.txt", std::chrono::hours(2), false},
    };
    for (Case const& c : cases) {
        std::ofstream(folder / c.name) << "part of a grammar";
        fs::last_write_time(folder / c.name, fs::file_time_type::clock::now() - c.age);
    }
    Outcome const r = check(faultyDocuments()[1]);
    EXPECT_TRUE(hasNote(r.err, "grammar compiled and written to " + cache_.string())) << r.err;
    for (Case const& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
}

TEST_F(SchemaCopy, ACacheFolderThatCannotBeWrittenIsNoError)
{
    tool_.write("cache", "a file where the cache folder would be");
    Outcome const r = check(faultyDocuments()[1]);
    EXPECT_EQ(r.status, 8) << r.err;
    EXPECT_TRUE(hasNote(r.err, "grammar compiled; cache not written: ")) << r.err;
}

// The tool without a schema that can be loaded: a usage error that says where it looked and
// how to give one, unless --no-schema asks for the rules alone.
TEST(SchemaCli, WithoutASchemaTheCheckIsAUsageErrorUnlessTheRulesAloneAreAsked)
{
    testsupport::ToolRunner tool;
    fs::create_directories(tool.dir() / "empty");
    std::string const empty = (tool.dir() / "empty").string();
    std::string const document =
        tool.write("document.jdf", replaced(reference("empty.jdf"), "Status=\"Waiting\"",
                                            "Status=\"Pondering\""))
            .string();
    struct Case {
        std::string arguments;
        std::string env;
        int status;
        std::string said;  // on standard error, or in the summary with status 0
    };
    std::vector<Case> const cases = {
        {"--check " + document, "JDFENC_SCHEMA_DIR=" + empty, 2,
         "jdfencode: JDFENC_SCHEMA_DIR=" + empty + ": no " + empty + "/JDF.xsd"},
        {"--check " + document, "JDFENC_SCHEMA_DIR=/nonexistent", 2, "--no-schema for the rules"},
        {"--check --schema " + empty + " " + document, "", 2, "jdfencode: --schema " + empty},
        {"--check --no-schema " + document, "JDFENC_SCHEMA_DIR=/nonexistent", 0,
         "0 errors, 0 expected; the encoder's document; schema pass skipped (--no-schema: the "
         "rules alone)"},
        {"--check --no-schema --schema " + empty + " " + document, "", 2, "excludes"},
    };
    for (Case const& c : cases) {
        Outcome const r = tool.run(c.arguments, "", c.env);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        std::string const& said = c.status == 0 ? r.out : r.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.arguments << "\n" << said;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << c.arguments;
        }
    }
}

// Each document is checked against the schema of its own Version (the built schemas, which the
// package ships, each read from its grammar file); --schema forces one.
TEST(SchemaVersions, EachDocumentIsCheckedAgainstTheSchemaOfItsVersion)
{
    check::Checker const byVersion(JDFENC_SCHEMA_STAGE);
    if (!byVersion.hasSchema()) GTEST_SKIP() << "no built schemas: " << byVersion.schemaProblem();
    std::string const full = reference("full.jdf");
    struct Case {
        char const* version;
        char const* schema;  // the version of the schema it is checked against
        bool versionFinding;
    };
    Case const cases[] = {
        {"1.3", "1.3", false}, {"1.4", "1.4", false}, {"1.5", "1.5", false},
        {"1.6", "1.6", false}, {"1.7", "1.7", false}, {"1.8", "1.8", false},
        {"1.9", "1.5", true},
    };
    for (Case const& c : cases) {
        std::string const document =
            replaced(full, "Version=\"1.5\"", std::string("Version=\"") + c.version + "\"");
        check::Report const report = byVersion.check(document);
        EXPECT_TRUE(report.schemaChecked) << c.version << ": " << report.schemaSkipped;
        EXPECT_EQ(report.schemaVersion, c.schema) << c.version;
        EXPECT_EQ(fs::path(report.schemaDirectory).filename(), c.schema) << c.version;
        ASSERT_FALSE(report.grammarNotes.empty()) << c.version;
        EXPECT_EQ(report.grammarNotes.back(),
                  "grammar read from " + report.schemaDirectory + "/JDF.grammar")
            << c.version;
        bool versionFinding = false;
        for (check::Finding const& f : report.findings)
            versionFinding = versionFinding || f.rule == check::Rule::Version;
        EXPECT_EQ(versionFinding, c.versionFinding) << c.version;
    }
    // The encoder's own document is clean against its own version's schema.
    EXPECT_EQ(byVersion.check(full).errors, 0u);
    // A Version that expands to a billion characters is read within the entity limit, before
    // the check refuses the document.
    std::string bomb = "<!DOCTYPE JDF [<!ENTITY e0 \"1.5\">";
    for (int level = 1; level <= 9; ++level) {
        std::string const below = "&e" + std::to_string(level - 1) + ";";
        std::string body;
        for (int i = 0; i < 10; ++i) body += below;
        bomb += "<!ENTITY e" + std::to_string(level) + " \"" + body + "\">";
    }
    bomb += "]><JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" Version=\"&e9;\"/>";
    EXPECT_THROW(byVersion.check(bomb), check::Unreadable);

    // One schema forced: a 1.3 document is checked against 1.5, and its Version is a finding.
    check::Checker const forced(std::string(JDFENC_SCHEMA_STAGE) + "/1.5");
    check::Report const report = forced.check(replaced(full, "Version=\"1.5\"", "Version=\"1.3\""));
    EXPECT_EQ(report.schemaVersion, "1.5");
    bool versionFinding = false;
    for (check::Finding const& f : report.findings)
        versionFinding =
            versionFinding || (f.rule == check::Rule::Version && f.attribute == "Version");
    EXPECT_TRUE(versionFinding) << report.findings.size();
}

}  // namespace
