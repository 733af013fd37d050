// Following a job: the packaging library's followEntry as a host program calls it, and
// jdfencode submitting and following a job through a local HTTP proxy and through a CONNECT
// tunnel to a TLS device whose throwaway CA the tests make. Devices and proxy are the ones of
// tests/jmf_device.py on 127.0.0.1; the environment of every transfer is the tests' own (no
// proxy or CA from outside).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EncoderTestSupport.h"
#include "JmfDevice.h"
#include "jdfpackage/Follow.h"

namespace fs = std::filesystem;
namespace pkg = vyr::ctlrsvc::jdfpackage;
using pkg::FollowOutcome;
using testsupport::JmfDevice;
using testsupport::JmfProxy;
using testsupport::ToolRunner;

namespace {

// The variables through which libcurl or the tool would take a proxy or a CA from outside.
constexpr char const* kOutsideVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                             "no_proxy", "NO_PROXY", "CURL_CA_BUNDLE",
                                             "SSL_CERT_FILE"};

// The shell's prefix of a tool run with none of them but the given assignments.
std::string ownEnvironment(std::string const& assignments)
{
    std::string env = "env";
    for (char const* name : kOutsideVariables) env += std::string(" -u ") + name;
    return env + " " + assignments;
}

// A throwaway CA and a certificate for 127.0.0.1 that it signed, made with openssl in dir; a
// second CA that signed nothing. True once they are there.
bool makeCertificates(fs::path const& dir)
{
    std::string const d = dir.string() + "/";
    std::string const key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::string const script =
        "cd " + d + " && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n" +
        "extendedKeyUsage=serverAuth\\n' >device.ext" +
        " && openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 2 -subj /CN=test-ca" +
        " && openssl req -x509" + key + " -keyout other.key -out other-ca.pem -days 2" +
        " -subj /CN=other-ca" +
        " && openssl req" + key + " -keyout device.key -out device.csr -subj /CN=127.0.0.1" +
        " && openssl x509 -req -in device.csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
        " -out device.pem -days 2 -extfile device.ext";
    return std::system(("(" + script + ") >" + d + "openssl.log 2>&1").c_str()) == 0;
}

// A device over http, the same over https with a certificate of the tests' CA, and a proxy.
class Devices {
public:
    explicit Devices(fs::path const& dir)
        : certificates_(dir / "certificates"),
          made_((fs::create_directories(certificates_), makeCertificates(certificates_))),
          plain_((fs::create_directories(dir / "plain"), dir / "plain")),
          tls_((fs::create_directories(dir / "tls"), dir / "tls"),
               {(certificates_ / "device.pem").string(), (certificates_ / "device.key").string()}),
          proxy_((fs::create_directories(dir / "proxy"), dir / "proxy"))
    {
    }
    bool running() const { return made_ && plain_.running() && tls_.running() && proxy_.running(); }
    JmfDevice const& plain() const { return plain_; }
    JmfDevice const& tls() const { return tls_; }
    JmfProxy const& proxy() const { return proxy_; }
    std::string ca(char const* name = "ca.pem") const { return (certificates_ / name).string(); }

private:
    fs::path certificates_;
    bool made_;
    JmfDevice plain_;
    JmfDevice tls_;
    JmfProxy proxy_;
};

class Follow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The library's own transfers in this process take no proxy from outside either.
        for (char const* name : kOutsideVariables) unsetenv(name);
        devices_.start();
    }
    static void TearDownTestSuite() { devices_.stop(); }
    void SetUp() override { ASSERT_TRUE(devices_->running()); }

    static pkg::DeviceOptions device(std::string const& url)
    {
        pkg::DeviceOptions options;
        options.url = url;
        options.timeoutSeconds = 10;
        options.maxTimeSeconds = 10;
        return options;
    }

    static testsupport::SuiteDevice<Devices> devices_;
    ToolRunner tool_;
};

testsupport::SuiteDevice<Devices> Follow::devices_;

// What the progress callback saw: the entry's status and, while it ran, its job phase's amount.
struct Seen {
    std::vector<std::string> states;
    std::chrono::steady_clock::duration lastElapsed{};
    bool elapsedGrows = true;
};

pkg::FollowOptions recording(Seen& seen)
{
    pkg::FollowOptions options;
    options.pollSeconds = 0.02;
    options.progress = [&seen](pkg::FollowProgress const& p) {
        std::string state = p.entry.queueEntryId + " " + p.entry.status;
        for (pkg::JobPhase const& phase : p.phases) {
            state += " " + std::to_string(static_cast<int>(phase.amount.value_or(-1)));
        }
        EXPECT_NE(std::find_if(p.queue.begin(), p.queue.end(),
                               [&](pkg::QueueEntry const& e) {
                                   return e.queueEntryId == p.entry.queueEntryId;
                               }),
                  p.queue.end());
        seen.elapsedGrows = seen.elapsedGrows && p.elapsed >= seen.lastElapsed;
        seen.lastElapsed = p.elapsed;
        seen.states.push_back(state);
    };
    return options;
}

TEST_F(Follow, TheLibraryFollowsAnEntryUntilItEndsAndSaysHow)
{
    struct Case {
        std::string device;  // the name and the behaviour of the device
        std::string behaviour;
        std::string entry;
        bool named;
        FollowOutcome outcome;
        std::string message;
        std::vector<std::string> states;
    };
    Case const cases[] = {
        {"ends", "normal", "qe-1", false, FollowOutcome::Completed, "qe-1: Completed",
         {"qe-1 Running 25", "qe-1 Running 75"}},
        {"ends-later", "normal", "qe-2", false, FollowOutcome::Completed, "qe-2: Completed",
         {"qe-2 Waiting", "qe-2 Waiting", "qe-2 Waiting", "qe-2 Waiting", "qe-2 Running 25",
          "qe-2 Running 75"}},
        {"aborts", "aborts", "qe-1", false, FollowOutcome::Aborted, "qe-1: Aborted",
         {"qe-1 Running 25"}},
        {"removes", "removes", "qe-1", false, FollowOutcome::LeftQueue,
         "qe-1: no longer in the queue, not completed", {"qe-1 Running 25"}},
        {"unknown", "normal", "qe-99", false, FollowOutcome::NoSuchEntry,
         "no queue entry qe-99 on the device", {}},
        // The device named the entry: not in its queue, it has left it.
        {"named", "normal", "qe-99", true, FollowOutcome::LeftQueue,
         "qe-99: no longer in the queue, not completed", {}},
        {"unsupported", "noqueuestatus", "qe-1", false, FollowOutcome::DeviceFailed,
         "the device does not support the QueueStatus message", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.device);
        Seen seen;
        pkg::FollowOptions options = recording(seen);
        options.named = c.named;
        pkg::FollowResult const result = pkg::followEntry(
            device(devices_->plain().url("library-" + c.device, c.behaviour)), c.entry, options);
        EXPECT_EQ(result.outcome, c.outcome) << result.message;
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(seen.states, c.states);
        EXPECT_TRUE(seen.elapsedGrows);
        if (c.outcome == FollowOutcome::DeviceFailed) {
            EXPECT_EQ(result.failure.outcome, pkg::DeviceOutcome::Refused);
        }
    }
}

TEST_F(Follow, AStopOrTheBoundEndsTheFollowAndLeavesTheEntryOnTheDevice)
{
    std::string const url = devices_->plain().url("library-stopped", "stuck");
    Seen seen;
    // The caller's stop, once it has seen the first poll; the device options' own stop alike.
    pkg::FollowOptions stopping = recording(seen);
    stopping.stopRequested = [&seen] { return !seen.states.empty(); };
    pkg::FollowResult const stopped = pkg::followEntry(device(url), "qe-1", stopping);
    EXPECT_EQ(stopped.outcome, FollowOutcome::Stopped) << stopped.message;
    EXPECT_EQ(stopped.message, "stopped waiting for qe-1; the job is left on the device");
    EXPECT_EQ(stopped.status, "Running");
    EXPECT_EQ(seen.states, std::vector<std::string>{"qe-1 Running 0"});
    pkg::DeviceOptions stoppedDevice = device(url);
    stoppedDevice.stopRequested = [] { return true; };
    EXPECT_EQ(pkg::followEntry(stoppedDevice, "qe-1", recording(seen)).outcome,
              FollowOutcome::Stopped);

    pkg::FollowOptions bounded = recording(seen);
    bounded.boundSeconds = 1;
    auto const start = std::chrono::steady_clock::now();
    pkg::FollowResult const timedOut = pkg::followEntry(device(url), "qe-1", bounded);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(timedOut.outcome, FollowOutcome::TimedOut) << timedOut.message;
    EXPECT_EQ(timedOut.message,
              "qe-1 is still Running after the wait's bound of 1 s; the job is left on the device");

    pkg::DeviceAnswer const queue = pkg::askDevice(device(url), pkg::JmfMessage::QueueStatus);
    ASSERT_EQ(queue.outcome, pkg::DeviceOutcome::Accepted) << queue.message;
    ASSERT_FALSE(queue.queue.empty());
    EXPECT_EQ(queue.queue[0].queueEntryId + " " + queue.queue[0].status, "qe-1 Running");
}

TEST_F(Follow, TheEntrysStatusesTellWhichHaveEnded)
{
    struct Case {
        char const* status;
        std::optional<FollowOutcome> outcome;
    };
    Case const cases[] = {
        {"Completed", FollowOutcome::Completed}, {"Aborted", FollowOutcome::Aborted},
        {"Removed", FollowOutcome::Removed},     {"Running", std::nullopt},
        {"Waiting", std::nullopt},               {"Held", std::nullopt},
        {"completed", std::nullopt},             {"", std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(pkg::finalOutcome(c.status), c.outcome);
    }
}

// ---- through proxies, to a device over TLS ----

TEST_F(Follow, ASubmissionIsFollowedThroughAnHttpProxyAndThroughAConnectTunnel)
{
    std::string const ticket = tool_.write("brochure.json", R"({"jobName": "Brochure"})").string();
    ToolRunner::Outcome const document = tool_.run(ticket, "", ownEnvironment(""));
    ASSERT_EQ(document.status, 0) << document.err;
    EXPECT_EQ(testsupport::unexpectedSchemaErrors(document.out), std::vector<std::string>{});
    std::string const submit =
        "--package " + tool_.write("brochure.pdf", "%PDF-1.7\n").string() + " --submit ";
    struct Case {
        char const* name;
        std::string url;
        std::string env;
        std::string logged;  // what the proxy saw
    };
    std::string const tlsUrl = devices_->tls().url("tunnelled");
    Case const cases[] = {
        {"http_proxy", devices_->plain().url("proxied"), "http_proxy=" + devices_->proxy().url(),
         "POST " + devices_->plain().url("proxied") + "\n"},
        {"https_proxy", tlsUrl,
         "https_proxy=" + devices_->proxy().url() + " CURL_CA_BUNDLE=" + devices_->ca(),
         "CONNECT 127.0.0.1:" + devices_->tls().port() + "\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRunner::Outcome const followed =
            tool_.run(submit + c.url + " --wait --poll 0.02 --timeout 60 " + ticket, "",
                      ownEnvironment(c.env));
        EXPECT_EQ(followed.status, 0) << followed.err;
        EXPECT_EQ(followed.out, "ReturnCode: 0\nQueueEntryID: qe-5\nqe-5: Completed\n");
        EXPECT_NE(followed.err.find("qe-5: Running, 75 of 100 (75%), Printing"), std::string::npos)
            << followed.err;
        // The submission and every poll went through the proxy.
        std::string const log = devices_->proxy().log();
        auto const times = [&](std::string const& line) {
            std::size_t n = 0;
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
            return n;
        };
        EXPECT_GE(times(c.logged), 8u) << log;
        ToolRunner::Outcome const known =
            tool_.run("--device " + c.url + " --known-messages", "", ownEnvironment(c.env));
        EXPECT_EQ(known.status, 0) << known.err;
        EXPECT_EQ(known.out.rfind("KnownMessages query\n", 0), 0u) << known.out;
    }
}

TEST_F(Follow, ThroughAProxyTheAnswerIsTheDevicesOwn)
{
    // The proxy's interim answer and its answer to CONNECT carry a Content-Type of their own;
    // the message names the device's.
    std::string const proxy = devices_->proxy().url();
    for (std::string const& env :
         {"http_proxy=" + proxy, "https_proxy=" + proxy + " CURL_CA_BUNDLE=" + devices_->ca()}) {
        SCOPED_TRACE(env);
        JmfDevice const& device = env[4] == 's' ? devices_->tls() : devices_->plain();
        ToolRunner::Outcome const r =
            tool_.run("--device " + device.url("odd", "notxml") + " --queue", "", ownEnvironment(env));
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_NE(r.err.find("is not well-formed XML ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; Content-Type text/plain)\n"), std::string::npos) << r.err;
        ToolRunner::Outcome const chunked =
            tool_.run("--device " + device.url("odd", "chunked") + " --queue --all", "",
                      ownEnvironment(env));
        EXPECT_EQ(chunked.status, 0) << chunked.err;
        EXPECT_NE(chunked.out.find("qe-4  Completed"), std::string::npos) << chunked.out;
    }
}

TEST_F(Follow, TheTlsDeviceIsTrustedThroughTheCaFileThatTheEnvironmentNames)
{
    // As curl's own tool: CURL_CA_BUNDLE, else SSL_CERT_FILE, in place of the system's CAs.
    struct Case {
        std::string env;
        int status;
    };
    Case const cases[] = {
        {"", 7},
        {"CURL_CA_BUNDLE=" + devices_->ca(), 0},
        {"SSL_CERT_FILE=" + devices_->ca(), 0},
        {"CURL_CA_BUNDLE=" + devices_->ca("other-ca.pem") + " SSL_CERT_FILE=" + devices_->ca(), 7},
        {"CURL_CA_BUNDLE= SSL_CERT_FILE=" + devices_->ca(), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.env);
        ToolRunner::Outcome const r = tool_.run(
            "--device " + devices_->tls().url("trust") + " --known-messages", "", ownEnvironment(c.env));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("jdfencode: cannot reach the device: SSL certificate problem"),
                      std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
