// Fills a ticket in code (media, a page program with a front cover, a fold), encodes it and
// prints the JDF document.
#include <iostream>
#include <string>

#include "jdfencoder/IJDFEncoder.h"
#include "ticketsettingsi/TicketSettings.h"

using namespace vyr::iface::ticketsettingsi;

int main()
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
    return document.find("<JDF ") != std::string::npos ? 0 : 1;
}
