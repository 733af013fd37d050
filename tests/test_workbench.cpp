// The workbench's server side: the checks that every request passes (Host, Origin, token) and
// the JSON API over the libraries that the page calls, against the test device
// (tests/jmf_device.py) for the device's requests. The page itself and the server's answers
// over HTTP are tested in a browser (workbench_browser.py).
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "Guard.h"
#include "workbench/Api.h"

namespace {

namespace wb = vyr::tools::workbench;
using Json = nlohmann::json;

// ---- the checks of every request ----

TEST(WorkbenchGuard, TakesOnlyTheHostsThatNameTheServer)
{
    wb::Listening loopback;
    loopback.hosts = wb::hostsOf("127.0.0.1", 8080);
    wb::Listening v6;
    v6.hosts = wb::hostsOf("::1", 8080);
    wb::Listening lan;
    lan.hosts = wb::hostsOf("192.168.1.4", 8080);
    struct Case {
        wb::Listening const* listening;
        char const* host;
        bool allowed;
    } const cases[] = {
        {&loopback, "127.0.0.1:8080", true},
        {&loopback, "localhost:8080", true},
        {&loopback, "LocalHost:8080", true},
        {&loopback, "[::1]:8080", true},
        {&loopback, "127.0.0.1:8081", false},
        {&loopback, "127.0.0.1", false},
        {&loopback, "attacker.example:8080", false},
        {&loopback, "127.0.0.1:8080.attacker.example", false},
        {&loopback, "", false},
        {&v6, "[::1]:8080", true},
        {&v6, "::1:8080", false},
        {&lan, "192.168.1.4:8080", true},
        {&lan, "localhost:8080", false},
        {&lan, "rebound.example:8080", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(wb::hostAllowed(*c.listening, c.host), c.allowed) << c.host;
    }
}

TEST(WorkbenchGuard, TakesTheAddressesOfAWildcardAddress)
{
    wb::Listening any;
    any.hosts = wb::hostsOf("0.0.0.0", 8080);
    EXPECT_TRUE(wb::hostAllowed(any, "0.0.0.0:8080"));
    EXPECT_TRUE(wb::hostAllowed(any, "127.0.0.1:8080"));  // the loopback interface's
    EXPECT_FALSE(wb::hostAllowed(any, "localhost:8080"));
    EXPECT_FALSE(wb::hostAllowed(any, "attacker.example:8080"));
    EXPECT_FALSE(wb::hostAllowed(any, "127.0.0.1:8081"));
}

TEST(WorkbenchGuard, TakesNoOriginOrThePagesOwn)
{
    struct Case {
        char const* origin;
        bool allowed;
    } const cases[] = {
        {"", true},
        {"http://127.0.0.1:8080", true},
        {"HTTP://127.0.0.1:8080", true},
        {"https://127.0.0.1:8080", false},
        {"http://127.0.0.1:8081", false},
        {"http://attacker.example", false},
        {"null", false},
        {"http://127.0.0.1:8080.attacker.example", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(wb::originAllowed(c.origin, "127.0.0.1:8080"), c.allowed) << c.origin;
    }
}

TEST(WorkbenchGuard, TokensMatchOnlyWhole)
{
    std::string const token = wb::randomToken();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string other = token;
    other.back() = other.back() == '0' ? '1' : '0';
    struct Case {
        std::string given;
        bool matches;
    } const cases[] = {
        {token, true}, {"", false}, {token.substr(0, 63), false}, {token + "0", false}, {other, false},
    };
    for (Case const& c : cases) EXPECT_EQ(wb::tokenMatches(token, c.given), c.matches) << c.given;
    std::set<std::string> tokens{token};
    for (int i = 0; i < 20; ++i) tokens.insert(wb::randomToken());
    EXPECT_EQ(tokens.size(), 21u);
}

TEST(WorkbenchGuard, NeedsTheTokenBeyondLoopbackOnly)
{
    for (char const* address : {"127.0.0.1", "127.4.5.6", "::1", "localhost"}) {
        EXPECT_TRUE(wb::isLoopback(address)) << address;
    }
    for (char const* address : {"0.0.0.0", "::", "192.168.1.4", "10.0.0.1", "fe80::1"}) {
        EXPECT_FALSE(wb::isLoopback(address)) << address;
    }
}

// ---- the API ----

class WorkbenchApi : public ::testing::Test {
protected:
    static Json json(wb::Reply const& reply) { return Json::parse(reply.body); }
    static std::string example(char const* name)
    {
        return testsupport::readFile(std::string(EXAMPLES_DIR) + "/" + name);
    }
    wb::Api const api{std::getenv("JDFENC_SCHEMA_DIR") ? std::getenv("JDFENC_SCHEMA_DIR") : ""};
};

TEST_F(WorkbenchApi, RendersTheDocumentItsPreviewAndItsFindings)
{
    wb::Reply const reply = api.render(example("full.json"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    Json const out = json(reply);
    std::string const document = out["jdf"];
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(document).empty());
    EXPECT_NE(out["svg"].get<std::string>().find("<svg"), std::string::npos);
    Json const& check = out["check"];
    EXPECT_EQ(check["errors"], 0);
    ASSERT_FALSE(check["findings"].empty());
    Json const& first = check["findings"][0];
    EXPECT_EQ(first["severity"], "expected");
    EXPECT_GT(first["line"].get<int>(), 0);
    EXPECT_FALSE(first["reason"].get<std::string>().empty());
    // With the schema its known errors come first; without it, the rules' expected findings.
    if (testsupport::schemaAvailable()) {
        EXPECT_EQ(check["schema"], "JDF 1.5");
        EXPECT_EQ(check["expected"], 16);
        EXPECT_EQ(first["path"], "/JDF/ResourcePool/Layout/MarkObject[1]");
        EXPECT_EQ(first["attribute"], "CTM");
    } else {
        EXPECT_EQ(check["expected"], 2);
        EXPECT_EQ(first["attribute"], "URL");
    }
}

TEST_F(WorkbenchApi, NamesAnInvalidValueByItsPathWithTheReadersMessage)
{
    struct Case {
        char const* ticket;
        char const* path;
        char const* message;
    } const cases[] = {
        {R"({"runLength": "many"})", "runLength", "expected an integer, got a string"},
        {R"({"pageProgram": [{}, {"pageCount": true}]})", "pageProgram[1].pageCount",
         "expected an integer, got a boolean"},
        {R"({"misc": {"plexity": "Duplx"}})", "misc.plexity",
         "unknown value \"Duplx\" (did you mean \"Duplex\"? expected an integer or one of Simplex, Duplex)"},
        {R"({"misc": {"pageNumbers": {"prefix": 3}}})", "misc.pageNumbers.prefix",
         "expected a string, got an integer"},
        {R"({"misc": {"plexit": 1}})", "misc.plexit", "unknown key (did you mean \"plexity\"?)"},
    };
    for (Case const& c : cases) {
        for (wb::Reply const& reply : {api.render(c.ticket), api.document(c.ticket)}) {
            EXPECT_EQ(reply.status, 422) << c.ticket;
            Json const out = json(reply);
            EXPECT_EQ(out["error"]["path"], c.path) << c.ticket;
            EXPECT_EQ(out["error"]["message"], c.message) << c.ticket;
        }
    }
    Json const broken = json(api.render("{\"jobName\": "));
    EXPECT_EQ(broken["error"]["path"], "(ticket)");
}

TEST_F(WorkbenchApi, ReadsADocumentBackIntoTheTicketThatEncodesToIt)
{
    testsupport::Encoded const encoded = testsupport::encodeJson(example("covers.json"));
    ASSERT_TRUE(encoded.ok);
    wb::Reply const reply = api.toTicket(encoded.xml);
    ASSERT_EQ(reply.status, 200) << reply.body;
    Json const out = json(reply);
    EXPECT_TRUE(out["notes"].is_array());
    testsupport::Encoded const again = testsupport::encodeJson(out["ticket"].get<std::string>());
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(testsupport::withoutTimeStamp(again.xml), testsupport::withoutTimeStamp(encoded.xml));

    for (char const* refused : {"not a document", "<?xml version=\"1.0\"?><html/>", ""}) {
        wb::Reply const no = api.toTicket(refused);
        EXPECT_EQ(no.status, 422) << refused;
        EXPECT_EQ(json(no)["error"]["message"].get<std::string>().rfind("no ticket read: ", 0), 0u);
    }
}

TEST_F(WorkbenchApi, PackagesTheDocumentWithThePrintFile)
{
    std::string const printFile = "%PDF-1.4\n% the print file\n%%EOF\n";
    wb::Reply const reply = api.package(example("covers.json"), printFile);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.filename, "job.mjd");
    EXPECT_EQ(reply.contentType.rfind("multipart/related; boundary=", 0), 0u);
    EXPECT_NE(reply.body.find(printFile), std::string::npos);
    EXPECT_NE(reply.body.find("DescriptiveName=\"Brochure with covers\""), std::string::npos);

    wb::Reply const document = api.document(example("covers.json"));
    EXPECT_EQ(document.filename, "job.jdf");
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(document.body).empty());
}

TEST_F(WorkbenchApi, AsksNoDeviceBeyondHttpAndHttps)
{
    for (char const* url : {"file:///etc/passwd", "ftp://127.0.0.1/jmf", "gopher://127.0.0.1/",
                            "127.0.0.1:8080/jmf", "", "javascript:alert(1)"}) {
        wb::DeviceRequest device;
        device.url = url;
        device.entry = "qe-1";
        device.command = "abort";
        for (wb::Reply const& reply : {api.queue(device), api.command(device), api.follow(device),
                                       api.submit(example("covers.json"), "print", device)}) {
            EXPECT_EQ(reply.status, 400) << url;
            EXPECT_EQ(json(reply)["error"]["path"], "device") << url;
        }
    }
    wb::DeviceRequest unknown;
    unknown.url = "http://127.0.0.1:9/jmf";
    unknown.command = "delete";
    wb::Reply const reply = api.command(unknown);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(json(reply)["error"]["path"], "command");
}

// ---- the API and a device ----

// The test device on 127.0.0.1, for the suite; each test names a device of its own in its URLs.
class JmfDevice {
public:
    explicit JmfDevice(std::filesystem::path const& dir)
        : process_({PYTHON3_PATH, JMF_DEVICE_SCRIPT, "device", (dir / "jmf.port").string(),
                    "--lifetime", "300"},
                   dir / "jmf.port")
    {
    }
    bool running() const { return !process_.port().empty(); }
    wb::DeviceRequest request(std::string const& device, std::string const& behaviour,
                              std::string const& entry = "", std::string const& command = "") const
    {
        return {"http://127.0.0.1:" + process_.port() + "/" + device + "/" + behaviour, entry, command};
    }

private:
    testsupport::Process process_;
};

class WorkbenchDevice : public WorkbenchApi {
protected:
    static void SetUpTestSuite()
    {
        // The device is asked on 127.0.0.1, whatever proxies the environment names.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
        device_.start();
    }
    static void TearDownTestSuite() { device_.stop(); }
    void SetUp() override { ASSERT_TRUE(device_->running()); }

    static testsupport::SuiteDevice<JmfDevice> device_;
};

testsupport::SuiteDevice<JmfDevice> WorkbenchDevice::device_;

TEST_F(WorkbenchDevice, FollowsAnEntryToItsEnd)
{
    struct Case {
        char const* behaviour;
        char const* last;  // the state it ends in; "" when it leaves the queue
    } const cases[] = {{"normal", "Completed"}, {"aborts", "Aborted"}, {"removes", ""}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<std::string> states;
        bool ended = false;
        for (int look = 0; look < 20 && !ended; ++look) {  // a job ends within four steps
            wb::DeviceRequest request = device_->request(c.behaviour, c.behaviour, "qe-1");
            request.seen = states.empty() ? "" : states.back();  // answered once it differs
            wb::Reply const reply = api.follow(request);
            ASSERT_EQ(reply.status, 200) << reply.body;
            Json const out = json(reply);
            ended = out["entry"].is_null() || out["entry"]["ended"].get<bool>();
            states.push_back(out["entry"].is_null() ? "" : out["entry"]["status"].get<std::string>());
        }
        ASSERT_TRUE(ended);
        // Each answer brings a state that the page did not show yet.
        EXPECT_EQ(std::adjacent_find(states.begin(), states.end()), states.end());
        EXPECT_EQ(states.front(), "Running");
        EXPECT_EQ(states.back(), c.last);
    }
}

TEST_F(WorkbenchDevice, ShowsTheQueueWithProgressAndCommandsItsEntries)
{
    wb::Reply const queue = api.queue(device_->request("queue", "normal"));
    ASSERT_EQ(queue.status, 200) << queue.body;
    Json const entries = json(queue)["entries"];
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]["id"], "qe-1");
    EXPECT_EQ(entries[0]["status"], "Running");
    EXPECT_GT(entries[0]["progress"].get<double>(), 0);
    EXPECT_TRUE(entries[1]["progress"].is_null());
    EXPECT_EQ(entries[3]["ended"], true);
    EXPECT_EQ(entries[0]["submissionTime"], "2026-01-01T09:00:00Z");

    Json const held = json(api.command(device_->request("queue", "normal", "qe-2", "hold")));
    EXPECT_EQ(held["outcome"], "accepted");
    // A command that the entry's state does not take: the device's refusal and its reason.
    wb::Reply const refused = api.command(device_->request("queue", "normal", "qe-4", "resume"));
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(json(refused)["outcome"], "refused");
    EXPECT_EQ(json(refused)["returnCode"], 106);
    EXPECT_FALSE(json(refused)["notifications"].empty());
    Json const after = json(api.queue(device_->request("queue", "normal")))["entries"];
    EXPECT_EQ(after[1]["status"], "Held");
}

TEST_F(WorkbenchDevice, SubmitsTheJobAndFindsItInTheQueue)
{
    wb::Reply const reply =
        api.submit(example("covers.json"), "%PDF-1.4\n%%EOF\n", device_->request("submit", "normal"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    Json const out = json(reply);
    EXPECT_EQ(out["outcome"], "accepted");
    EXPECT_EQ(out["queueEntryId"], "qe-5");
    Json const entries = json(api.queue(device_->request("submit", "normal")))["entries"];
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[4]["id"], "qe-5");
    EXPECT_EQ(entries[4]["status"], "Waiting");

    testsupport::ClosedPort const closed;
    wb::Reply const unreachable =
        api.queue({"http://127.0.0.1:" + std::to_string(closed.port()) + "/jmf", "", ""});
    EXPECT_EQ(unreachable.status, 502);
    EXPECT_EQ(json(unreachable)["outcome"], "connection-failed");
}

}  // namespace
