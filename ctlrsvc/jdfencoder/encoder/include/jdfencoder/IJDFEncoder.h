// The job-ticket encoder: turns the settings of one print job into a JDF job ticket.
#pragma once

#include <memory>
#include <string>

#include "ticketsettingsi/TicketSettings.h"

#if defined(__GNUC__)
#define JDFENCODER_API __attribute__((visibility("default")))
#else
#define JDFENCODER_API
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

// Where the encoder reads the Z-fold large-sheet limit (tenths of a millimetre) from the
// persistence service: this resource's attribute. The host seeds or stores it there.
constexpr int kZFoldLimitResource = 169;
constexpr int kZFoldLimitAttribute = 803;
// The limit when the service keeps none; a Z-fold's fold format is the large sheet when both of
// its sizes are this margin (5 points, rounded) short of the limit.
constexpr int kDefaultZFoldLimit = 3640;
constexpr long long kZFoldLimitMargin = 18;

struct JDFENCODER_API IJDFEncoder {
    // Encodes one job: on success the document (UTF-8 XML text) replaces the contents of
    // document and the result is true. When the JDF document could not be built the result is
    // false and document keeps what it held. jobId is the caller's name for the job; the
    // encoder does not read it. One encoder serves one encode call at a time.
    virtual bool encode(std::string const& jobId,
                        iface::ticketsettingsi::TicketSettings const& settings,
                        std::string& document) = 0;
    virtual ~IJDFEncoder() {}

    // A new encoder; always returns one.
    static std::shared_ptr<IJDFEncoder> Create();
};

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFENCODER_API
