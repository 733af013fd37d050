// The JMF test device of tests/jmf_device.py and its proxy, on 127.0.0.1, for the tests of the
// JMF client; the including test defines PYTHON3_PATH and JMF_DEVICE_SCRIPT.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "EncoderTestSupport.h"

namespace testsupport {

// The device, for one test suite. Each test names a device of its own in its URLs, so that none
// sees another's queue.
class JmfDevice {
public:
    // The messages it receives are kept in dir/received; with a certificate and its key (PEM
    // files) it speaks https.
    explicit JmfDevice(std::filesystem::path const& dir, std::vector<std::string> const& tls = {})
        : received_((std::filesystem::create_directories(dir / "received"), dir / "received")),
          scheme_(tls.empty() ? "http" : "https"),
          process_(arguments("device", dir, received_, tls), dir / "jmf.port")
    {
    }
    std::filesystem::path const& received() const { return received_; }
    bool running() const { return !process_.port().empty(); }
    std::string const& port() const { return process_.port(); }
    std::string url(std::string const& device, std::string const& behaviour = "normal") const
    {
        return scheme_ + "://127.0.0.1:" + process_.port() + "/" + device + "/" + behaviour;
    }

    // The script's arguments for a device or a proxy whose port goes to dir/jmf.port.
    static std::vector<std::string> arguments(std::string const& mode,
                                              std::filesystem::path const& dir,
                                              std::filesystem::path const& record,
                                              std::vector<std::string> const& tls = {})
    {
        std::vector<std::string> args = {PYTHON3_PATH, JMF_DEVICE_SCRIPT, mode,
                                         (dir / "jmf.port").string(), "--lifetime", "300",
                                         "--record", record.string()};
        if (!tls.empty()) args.insert(args.end(), {"--tls", tls.at(0), tls.at(1)});
        return args;
    }

private:
    std::filesystem::path received_;
    std::string scheme_;
    Process process_;
};

// The proxy: forwards to 127.0.0.1 and tunnels to it (CONNECT), and notes each request in
// dir/proxy.log.
class JmfProxy {
public:
    explicit JmfProxy(std::filesystem::path const& dir)
        : log_(dir / "proxy.log"),
          process_(JmfDevice::arguments("proxy", dir, dir), dir / "jmf.port")
    {
    }
    bool running() const { return !process_.port().empty(); }
    std::string url() const { return "http://127.0.0.1:" + process_.port(); }
    // The requests it has seen, a line each ("POST http://...", "CONNECT 127.0.0.1:PORT").
    std::string log() const { return readFile(log_); }

private:
    std::filesystem::path log_;
    Process process_;
};

}  // namespace testsupport
