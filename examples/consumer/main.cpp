// Fills a ticket in code (media, a page program with a front cover, a fold), encodes it and
// prints the JDF document; then checks the document's rules, packages it with a print file
// into memory, reads its preview model and reads it back into a ticket, with the libraries
// beside the encoder.
#include <cstddef>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "jdfcheck/Check.h"
#include "jdfencoder/IJDFEncoder.h"
#include "jdfin/TicketReader.h"
#include "jdfpackage/Package.h"
#include "jdfpreview/Preview.h"
#include "ticketsettingsi/TicketSettings.h"

using namespace vyr::iface::ticketsettingsi;
namespace jdfcheck = vyr::ctlrsvc::jdfcheck;
namespace jdfin = vyr::ctlrsvc::jdfin;
namespace jdfpackage = vyr::ctlrsvc::jdfpackage;
namespace jdfpreview = vyr::ctlrsvc::jdfpreview;

namespace {

// The print file, from memory.
struct TextSource final : jdfpackage::Source {
    std::string_view rest;
    explicit TextSource(std::string_view text) : rest(text) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        std::size_t const n = rest.copy(buffer, size);
        rest.remove_prefix(n);
        return n;
    }
};

// The package, into memory.
struct TextSink final : jdfpackage::Sink {
    std::string text;
    void write(char const* data, std::size_t size) override { text.append(data, size); }
};

// Whether the other libraries take the encoder's document: no rule broken (no schema here),
// a package that carries the print file, a preview of the job, and the job's ticket read back.
bool usesTheLibraries(std::string const& document)
{
    jdfcheck::Report const report = jdfcheck::Checker("").check(document);
    TextSource printFile("%PDF-1.4\n%%EOF\n");
    jdfpackage::Package package(document, printFile, jdfpackage::PackageOptions{});
    TextSink sink;
    bool const packaged = package.writeTo(sink);
    jdfpreview::PreviewModel const model = jdfpreview::readPreviewModel(document);
    jdfin::TicketReading const reading = jdfin::readTicket(document);
    return reading.status == jdfin::ReadStatus::Read &&
           reading.ticket.getJobName() == "Consumer brochure" && report.ours && report.errors == 0 && packaged && sink.text.find("%PDF-1.4") != std::string::npos &&
           model.title == "Consumer brochure" && !model.sheets.empty();
}

}  // namespace

int main() try
{
    TicketSettings ticket;
    ticket.setJobName("Consumer brochure");
    ticket.setRunLength(20);

    MediaSettings media;
    media.setMediaName("Silk 150");
    media.setMediaWeight(150);
    media.setMediaSizeWidth(2100);
    media.setMediaSizeHeight(2970);
    ticket.setMedia(media);

    FinishingSettings finishing;
    finishing.setFoldMethod(FoldMethod::FoldF4_1);
    ticket.setFinishing(finishing);

    UncategorizedSettings misc;
    misc.setPlexity(Plexity::Duplex);
    misc.setCover(Cover::Front);
    ticket.setMisc(misc);

    PageRangeSettings cover;
    cover.setPageRangeStart(0);
    cover.setPageRangeEnd(1);
    cover.setPageCount(2);
    cover.setPageRangeType(SubsetFlag::Printed);
    UncategorizedSettings coverMisc;
    coverMisc.setCoverSubset(Cover::Front);
    coverMisc.setPlexity(Plexity::Duplex);
    cover.setMisc(coverMisc);
    MediaSettings coverMedia;
    coverMedia.setMediaName("Gloss 300");
    coverMedia.setMediaWeight(300);
    cover.setMedia(coverMedia);
    ticket.setPageProgram({cover});

    auto encoder = vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create();
    std::string document;
    if (!encoder->encode("consumer-job", ticket, document)) {
        std::cerr << "encoding failed\n";
        return 1;
    }
    std::cout << document;
    if (!usesTheLibraries(document)) {
        std::cerr << "the checking, packaging or preview library refused the document\n";
        return 1;
    }
    return document.find("<JDF ") != std::string::npos ? 0 : 1;
} catch (std::exception const& e) {
    std::cerr << e.what() << '\n';
    return 1;
}
