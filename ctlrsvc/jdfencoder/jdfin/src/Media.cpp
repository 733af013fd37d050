// Job, document and media resources read back: layout element and run list, media, and the
// final component.
#include "Reader.h"
#include "jdf/JDFStrings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? std::string(attribute->value) : std::string();
}

}  // namespace

void TicketReader::readLayoutElement()
{
    if (Element const* element = resource(JDFStrings::elm_LayoutElement)) {
        takeStructure(*element);
        linksOf(*element);
        if (Element const* fileSpec = markup_.child(*element, JDFStrings::elm_FileSpec)) {
            fileSpec->used = true;
            take(*fileSpec, JDFStrings::atr_URL);
            if (auto const* row = takeRow(fileSpec->find(JDFStrings::atr_MimeType), kEmulationMimeTypes,
                                          &EmulationMimeType::mimeType)) {
                misc().setEmulation(row->key);
                if (row->mimeTypeVersion != nullptr) take(*fileSpec, JDFStrings::atr_MimeTypeVersion);
            }
        }
    }
    if (Element const* runList = resource(JDFStrings::elm_RunList)) {
        takeStructure(*runList);
        linksOf(*runList);
        if (Element const* ref = markup_.child(*runList, "LayoutElementRef")) referred(ref);
    }
}

ts::MediaSettings TicketReader::readMedia(Element const& element)
{
    takeStructure(element);
    linksOf(element);
    ts::MediaSettings settings;
    if (std::optional<std::string> name = take(element, JDFStrings::atr_DescriptiveName)) {
        settings.setMediaName(std::move(*name));
    }
    if (std::optional<std::string> text = take(element, "vyr:CustomMediaType")) {
        settings.setMediaDescription(std::move(*text));
    }
    if (std::optional<std::string> colour = take(element, "MediaColorNameDetails")) {
        settings.setMediaColor(std::move(*colour));
    }
    if (std::optional<int> const grams = wholeTaken(element.find("Weight"))) settings.setMediaWeight(*grams);
    // A hole type of the table, or explicit holes by their count.
    std::optional<int> holes;
    takenIf(element.find(JDFStrings::atr_HoleType), [&](std::string_view text) {
        if (auto const* row = rowRead(kPunchCountHoleTypes, &PunchCountHoleType::holeType, std::string(text),
                                      JDF::JDFMedia::HoleTypeOf)) {
            holes = row->key;
        } else if (JDF::JDFMedia::HoleTypeOf(text) == JDF::JDFMedia::HoleType_Explicit) {
            holes = wholeTaken(element.find("HoleCount"));
        }
        return holes.has_value();
    });
    if (holes) settings.setMediaPunchCount(*holes);
    if (std::optional<int> const sheets = wholeTaken(element.find("MediaSetCount"))) {
        settings.setMediaCycleLength(*sheets);
    }
    // The media type whose row writes these three attributes ("", 0 where one is absent).
    int const type = enumeratorRead(valueOr(element, "MediaType"), JDF::JDFMedia::MediaTypeOf);
    std::string const details = valueOr(element, "MediaTypeDetails");
    int const coatings = enumeratorRead(valueOr(element, "FrontCoatings"), JDF::JDFMedia::CoatingsOf);
    for (MediaTypeAttributes const& row : kMediaTypes) {
        if (type == row.mediaType && details == (row.mediaTypeDetails != nullptr ? row.mediaTypeDetails : "") &&
            coatings == row.frontCoatings) {
            settings.setMediaType(row.key);
            take(element, "MediaType");
            take(element, "MediaTypeDetails");
            take(element, "FrontCoatings");
        }
    }
    if (std::optional<std::pair<double, double>> const size = numberPairTaken(element.find("Dimension"))) {
        settings.setMediaSizeWidth(tenthsOfPoints(size->first));
        settings.setMediaSizeHeight(tenthsOfPoints(size->second));
    }
    for (Element const* id : markup_.children(element, JDFStrings::elm_GeneralID)) {
        if (valueOr(*id, JDFStrings::atr_IDUsage) != "vyr:Orientation") continue;
        if (auto const* row = rowRead(kFeedEdges, &FeedEdgeID::idValue, valueOr(*id, JDFStrings::atr_IDValue))) {
            id->used = true;
            take(*id, JDFStrings::atr_IDUsage);
            take(*id, JDFStrings::atr_IDValue);
            settings.setPreferredFeedEdge(row->key);
        }
    }
    return settings;
}

void TicketReader::readJobMedia()
{
    Element const* params = resource(JDFStrings::elm_DigitalPrintingParams);
    if (params == nullptr) return;
    jobMedia_ = referred(markup_.child(*params, JDFStrings::elm_MediaRef));
    if (jobMedia_ == nullptr || jobMedia_->name != JDFStrings::elm_Media) return;
    media() = readMedia(*jobMedia_);
}

void TicketReader::readFinalComponent()
{
    for (Element const* component : resourcesNamed(JDFStrings::elm_Component)) {
        Attribute const* type = component->find("ComponentType");
        if (type == nullptr) continue;
        takeStructure(*component);
        take(*component, "ComponentType");
        if (type->value.find("FinalProduct") == std::string::npos) continue;
        take(*component, JDFStrings::atr_DescriptiveName);
        Element const* link = linkOf(*component);
        std::optional<int> const copies = link != nullptr ? wholeTaken(link->find("Amount")) : std::nullopt;
        if (copies && *copies != 1) ticket_.setRunLength(*copies);
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
