// Job, document and media resources: customer info and contact, layout element and run list,
// media, and the final component.
#include "JDFEncoder.h"
#include "jdf/Lookup.h"
#include "ticketmapping/Mappings.h"
#include "Trace.h"

#ifndef JDFENC_DOCUMENT_CID_URL
#error "JDFENC_DOCUMENT_CID_URL must be set by the build"
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;
using namespace iface::ticketmapping;

namespace {

// Being constexpr, this can run inside the static_assert below. A text shorter than the prefix
// ends the loop safely: its terminator differs from the next prefix character, so nothing behind
// the end is read.
constexpr bool startsWith(char const* text, char const* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) return false;
    }
    return true;
}

// The print file travels beside the ticket as a MIME part; the ticket names it by its
// Content-ID.
constexpr char const* kDocumentUrl = JDFENC_DOCUMENT_CID_URL;
// The prefix has four characters, so index 4 is the first one behind it. "cid:" alone fails on the
// terminator there, while "cid:a" passes. The index is read only after the prefix has matched, so
// it stays inside the string.
static_assert(startsWith(kDocumentUrl, "cid:") && kDocumentUrl[4] != '\0',
              "JDFENC_DOCUMENT_CID_URL must be a cid: URL");

// One Contact stands for the job's owner and its recipient; the CustomerInfo refers to it.
constexpr char const* kContactId = "contact_1";

vWString getContactTypes() { return vWString{WString("Owner"), WString("Delivery")}; }

}  // namespace

// ---- customer info and contact ----

void JDFEncoder::insertCustomerInfo()
{
    bool const hasMisc = ticket.hasMisc();
    // Binding to noRecord keeps misc a plain reference when the ticket has no such record. The
    // reads in this method still test hasMisc first.
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();

    JDFCustomerInfo customerInfo(rootNode.AppendCustomerInfo());
    removeCombinedProcessIndex(customerInfo);
    if (ticket.hasJobName()) customerInfo.SetCustomerJobName(WString(ticket.getJobName()));
    if (ticket.hasAccountId()) customerInfo.SetBillingCode(WString(ticket.getAccountId()));
    if (hasMisc && misc.hasCostCentre()) {
        customerInfo.SetAttribute("vyr:AccountingCostCenter", WString(misc.getCostCentre()),
                                  WString::emptyStr);
    }
    if (hasMisc && misc.hasCustom()) {
        customerInfo.SetAttribute("vyr:AccountingCustomInformation", WString(misc.getCustom()),
                                  WString::emptyStr);
    }
    // The reference is written before its Contact exists. That works because both sides use
    // kContactId and not an ID generated by the library.
    KElement contactRef = customerInfo.AppendElement(JDFStrings::elm_ContactRef, WString::emptyStr);
    contactRef.SetAttribute(JDFStrings::atr_rRef, WString(kContactId), WString::emptyStr);

    // The Contact gets a fixed ID; its link follows the new ID.
    JDFContact contact(addSharedResource(JDFStrings::elm_Contact));
    // Must stay the same constant as the rRef above, otherwise the CustomerInfo would refer to a
    // resource that is not there.
    contact.SetID(WString(kContactId));
    contact.SetContactTypes(getContactTypes());
    if (ticket.hasUsername()) {
        contact.SetAttribute("vyr:UserID", WString(ticket.getUsername()), WString::emptyStr);
    }
    if (ticket.hasHostname()) {
        KElement channel = contact.AppendElementN("vyr:ComChannel", 1, WString::emptyStr);
        channel.SetAttribute(JDFStrings::atr_ChannelType, WString("ComputerName"),
                             WString::emptyStr);
        channel.SetAttribute(JDFStrings::atr_Locator, WString(ticket.getHostname()),
                             WString::emptyStr);
    }
    if (hasMisc && misc.hasRecipientName()) {
        contact.GetCreatePerson().SetFamilyName(WString(misc.getRecipientName()));
    }
}

// ---- layout element and run list ----

void JDFEncoder::insertLayoutElement()
{
    layoutElement = JDFLayoutElement(addSharedResource(JDFStrings::elm_LayoutElement));
    JDFFileSpec fileSpec = layoutElement.AppendFileSpec();
    fileSpec.SetURL(WString(kDocumentUrl));

    if (!ticket.hasMisc()) return;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    if (!misc.hasEmulation()) return;
    // An emulation without a row leaves the FileSpec with its URL alone, and no trace is written.
    if (EmulationMimeType const* row = lookup(kEmulationMimeTypes, misc.getEmulation())) {
        fileSpec.SetMimeType(WString(row->mimeType));
        if (row->mimeTypeVersion != nullptr) {
            fileSpec.SetMimeTypeVersion(WString(row->mimeTypeVersion));
        }
    }
}

void JDFEncoder::insertRunList()
{
    JDFRunList runList(addSharedResource(JDFStrings::elm_RunList));
    // The reference is made only if insertLayoutElement has already filled the member; called the
    // other way round, the RunList would stay without a document.
    if (!layoutElement.isNull()) runList.RefLayoutElement(layoutElement);
}

// ---- media ----

namespace {

// Ticket lengths are tenths of a millimetre.
constexpr double kTenthMillimetresPerCentimetre = 100.0;

}  // namespace

// Creates the Media resources and keeps handles to them: the ticket's own media in jobMedia, those
// of cover ranges in frontCoverMedia and backCoverMedia. insertCoverLayoutPartitions reads the ID
// of the cover media, so this method must come before the layout preparation.
void JDFEncoder::insertMedia()
{
    if (ticket.hasMedia()) {
        jobMedia =
            JDFMedia(addSharedResource(JDFStrings::elm_Media, JDFResource::Class_Consumable));
        setMediaSettings(jobMedia, ticket.getMedia());
    }
    if (!ticket.hasPageProgram()) return;

    // The media of the cover ranges; one pass over one copy of the page program.
    std::vector<ts::PageRangeSettings> const& pageProgram = ticket.getPageProgram();
    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const& misc = range.getMisc();
        // A cover range without media is passed over here, so its cover member may stay null; the
        // cover partitions test for that.
        if (!misc.hasCoverSubset() || !range.hasMedia()) continue;

        // The resource is added before the cover value is looked at, so each range that gets this
        // far adds a Media, even if a later one replaces it in the member.
        JDFMedia media(addSharedResource(JDFStrings::elm_Media, JDFResource::Class_Consumable));
        setMediaSettings(media, range.getMedia());
        // A later range of the same cover wins; other cover values keep no member.
        ts::Cover const cover = misc.getCoverSubset();
        if (cover == ts::Cover::Front) {
            frontCoverMedia = media;
        } else if (cover == ts::Cover::Back) {
            backCoverMedia = media;
        }
    }
}

// Serves the job media and the cover media alike. Each property is written only if the settings
// carry it, so an absent one stays absent in the ticket.
void JDFEncoder::setMediaSettings(JDFMedia& media, ts::MediaSettings const& settings)
{
    if (settings.hasMediaName()) media.SetDescriptiveName(WString(settings.getMediaName()));
    if (settings.hasMediaDescription()) {
        media.SetAttribute("vyr:CustomMediaType", WString(settings.getMediaDescription()),
                           WString::emptyStr);
    }
    if (settings.hasMediaColor()) {
        media.SetMediaColorNameDetails(WString(settings.getMediaColor()));
    }
    if (settings.hasMediaWeight()) media.SetWeight(static_cast<double>(settings.getMediaWeight()));
    if (settings.hasMediaPunchCount()) {
        int const count = settings.getMediaPunchCount();
        // Two holes become the R2 generic type with no count. Seven holes have no row, so the
        // count 7 is written together with the explicit type, which needs it.
        if (PunchCountHoleType const* row = lookup(kPunchCountHoleTypes, count)) {
            media.SetHoleType(row->holeType);
        } else {
            media.SetHoleCount(count);
            media.SetHoleType(JDFMedia::HoleType_Explicit);
        }
    }
    if (settings.hasMediaCycleLength()) media.SetMediaSetCount(settings.getMediaCycleLength());
    if (settings.hasMediaType()) {
        // A media type without a row is skipped silently. The printed tab type writes all three
        // values: paper, "PreCutTabs" and the high-gloss front.
        if (MediaTypeAttributes const* row = lookup(kMediaTypes, settings.getMediaType())) {
            if (row->mediaType != 0) media.SetMediaType(row->mediaType);
            if (row->mediaTypeDetails != nullptr) {
                media.SetMediaTypeDetails(WString(row->mediaTypeDetails));
            }
            if (row->frontCoatings != 0) media.SetFrontCoatings(row->frontCoatings);
        }
    }
    if (settings.hasMediaSizeWidth() && settings.hasMediaSizeHeight()) {
        int const width = settings.getMediaSizeWidth();
        int const height = settings.getMediaSizeHeight();
        // A zero on either side counts as no size, so no dimension is written. The divisor is a
        // double on purpose: 2100 by 2970 gives 21.0 by 29.7, where integer division would give 21
        // by 29.
        if (width != 0 && height != 0) {
            // Centimetres with their fraction: 2970 is 29.7.
            media.SetDimensionCM(JDFXYPair(width / kTenthMillimetresPerCentimetre,
                                           height / kTenthMillimetresPerCentimetre));
        }
    }
    if (settings.hasPreferredFeedEdge()) {
        // The feed edge travels as a GeneralID in the vyr namespace. A value other than the two in
        // the table is traced and writes nothing.
        if (FeedEdgeID const* row = lookup(kFeedEdges, settings.getPreferredFeedEdge())) {
            media.appendGeneralID(WString("vyr:Orientation"), WString(row->idValue));
        } else {
            JDFENC_TRACE("Invalid value for preferred feed edge detected");
        }
    }
}

// ---- final component ----

void JDFEncoder::insertFinalComponent()
{
    // The component is linked to the root node as its output. That call creates the link as well,
    // and the loop below then adjusts it.
    JDFComponent component(rootNode.addResource(
        JDFStrings::elm_Component, JDFResource::Class_Quantity, JDFResourceLink::Usage_Output,
        WString::emptyStr, JDFNode::DefJDFNode, WString::emptyStr, JDFResource::DefJDFResource));
    component.SetDescriptiveName(WString("Final Component"));
    component.SetComponentType(JDFComponent::ComponentType_FinalProduct);

    // A ticket without a run length counts as one copy.
    double const amount = ticket.hasRunLength() ? static_cast<double>(ticket.getRunLength()) : 1.0;
    // The amount belongs to the link and not to the component, so the links are looked up again
    // from the component. The process index is removed from each of them before the amount is set.
    for (KElement const& element :
         component.GetLinks(component.GetLinkString(), WString::emptyStr)) {
        JDFResourceLink link(element);
        link.RemoveAttribute(JDFStrings::atr_CombinedProcessIndex, WString::emptyStr);
        link.SetAmount(amount, MapWString::emptyMap);
    }
}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
