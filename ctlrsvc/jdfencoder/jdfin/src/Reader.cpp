// The reader's entry, the index of nodes and resources, the report, and the node header,
// comments and customer of a document.
#include "Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>

#include "Package.h"
#include "jdf/JDFStrings.h"
#include "jdf/Lookup.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

// The parts of a node that the encoder writes anew: read, nothing of them goes into a ticket.
constexpr char const* kNodeAttributes[] = {"ID", "JobPartID", "Status", "Type", "Types",
                                           "Category", "Version", "JobID", "ProjectID"};


// The size of the document when the ticket gives none (tenths of a millimetre).
constexpr int kDefaultDocumentWidth = 2100;
constexpr int kDefaultDocumentHeight = 2970;

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> found;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) found.push_back(word);
    return found;
}

// Marks an element, its attributes and everything inside it as used.
void takeAll(Markup const& markup, Element const& element)
{
    element.used = true;
    for (Attribute const& attribute : element) attribute.used = true;
    for (Element const* child : markup.children(element)) takeAll(markup, *child);
}

}  // namespace

// ---- numbers ----

std::optional<double> number(std::string_view text)
{
    std::string const copy(text);
    if (copy == "INF") return std::numeric_limits<double>::infinity();
    if (copy == "-INF") return -std::numeric_limits<double>::infinity();
    char* end = nullptr;
    double const value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end == copy.c_str() || *end != '\0') return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> numberPair(std::string_view text)
{
    std::vector<std::string> const items = words(text);
    if (items.size() != 2) return std::nullopt;
    std::optional<double> const x = number(items[0]);
    std::optional<double> const y = number(items[1]);
    if (!x || !y) return std::nullopt;
    return std::make_pair(*x, *y);
}

bool isBoolean(std::string_view text) { return text == JDFStrings::atr_true || text == JDFStrings::atr_false; }

bool isSides(std::string_view text) { return text.rfind("OneSided", 0) == 0 || text.rfind("TwoSided", 0) == 0; }

int tenthsOfPoints(double points)
{
    double const tenths = std::round(points * 254.0 / 72.0);
    if (!(tenths > std::numeric_limits<int>::min() && tenths < std::numeric_limits<int>::max())) {
        return 0;
    }
    return static_cast<int>(tenths);
}

int clampedInt(double value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

std::optional<int> wholeNumber(std::string_view text)
{
    std::optional<double> const value = number(text);
    if (!value || std::floor(*value) != *value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<int> wholeTaken(Attribute const* attribute)
{
    std::optional<int> whole;
    takenIf(attribute, [&](std::string_view value) { return (whole = wholeNumber(value)).has_value(); });
    return whole;
}

std::optional<std::pair<double, double>> numberPairTaken(Attribute const* attribute)
{
    std::optional<std::pair<double, double>> pair;
    takenIf(attribute, [&](std::string_view value) { return (pair = numberPair(value)).has_value(); });
    return pair;
}

// ---- entry ----

TicketReading readTicket(std::string_view document, ReadOptions const& options)
{
    TicketReading reading;
    try {
        // A package is read as its JDF part.
        std::optional<std::string> part;
        if (isMimePackage(document)) {
            part = jdfPartOf(document);
            if (!part) {
                reading.problem = "a MIME package without a JDF part";
                return reading;
            }
            document = *part;
        }
        Markup const markup = scanMarkup(document);
        if (markup.elements.empty() || markup.root().foreign ||
            markup.root().name != JDFStrings::elm_JDF) {
            reading.status = ReadStatus::NotJdf;
            reading.problem = "the root element is not a JDF node";
            return reading;
        }
        TicketReader reader(markup, options, reading.notes);
        reading.ticket = reader.read();
        reading.status = ReadStatus::Read;
    } catch (JDF::ReadError const& e) {
        reading.status = ReadStatus::Refused;
        reading.problem = e.what();
        reading.notes.clear();
    } catch (std::bad_alloc const&) {
        throw;
    } catch (std::exception const& e) {
        reading.status = ReadStatus::Refused;
        reading.problem = e.what();
        reading.notes.clear();
    }
    return reading;
}

char const* noteKindName(NoteKind kind)
{
    switch (kind) {
    case NoteKind::LeftOut: return "left-out";
    case NoteKind::Defaulted: return "default";
    case NoteKind::FromIntent: return "intent";
    case NoteKind::Node: return "node";
    }
    return "left-out";
}

TicketReader::TicketReader(Markup const& markup, ReadOptions const& options,
                           std::vector<Note>& notes)
    : markup_(markup), options_(options), notes_(notes)
{
}

ts::TicketSettings TicketReader::read()
{
    indexNodes();
    landscapeDocument_ = !portraitDocument();
    readHeader();
    readComments();
    readCustomerInfo();
    readContact();
    readLayoutElement();
    readJobMedia();
    readLayout();
    readLayoutPreparationParams();
    readInterpretingParams();
    readRenderingParams();
    readColorantControl();
    readPrintCondition();
    readColorCorrectionParams();
    readColorSpaceConversionParams();
    readTrappingDetails();
    readScreeningParams();
    readDigitalPrintingParams();
    readCoverApplicationParams();
    readMailboxDetails();
    readHoleMakingParams();
    readCreasingParams();
    readFoldingParams();
    readStitchingParams();
    readTrimmingParams();
    readFinalComponent();
    readPageProgram();
    readIntents();
    reportNodes();
    reportLeftOut();

    if (hasMedia_) ticket_.setMedia(media_);
    if (hasFinishing_) ticket_.setFinishing(finishing_);
    if (hasMisc_) ticket_.setMisc(misc_);
    return ticket_;
}

// ---- index ----

void TicketReader::indexNodes()
{
    for (Element const& element : markup_.elements) {
        if (!element.foreign && element.name == JDFStrings::elm_JDF) nodes_.push_back(&element);
    }
    // Room for every resource and link, so that the tables are not rebuilt while they fill.
    std::size_t entries = 0;
    for (Element const* node : nodes_) {
        for (char const* pool : {JDFStrings::elm_ResourcePool, "ResourceLinkPool"}) {
            if (Element const* found = markup_.child(*node, pool)) entries += markup_.children(*found).size();
        }
    }
    ids_.reserve(entries);
    links_.reserve(entries);
    for (Element const* node : nodes_) indexNode(*node);
}

void TicketReader::reportNodes()
{
    // Each node of a document of several, with the resources of its own that were read: the
    // first notes.
    if (nodes_.size() < 2) return;
    std::vector<Note> read;
    std::swap(read, notes_);
    for (Element const* node : nodes_) {
        std::string what = "node";
        for (char const* name : {"ID", "Type", "Types"}) {
            if (Attribute const* attribute = node->find(name)) {
                what += std::string(" ") + name + " \"" + std::string(attribute->value) + "\"";
            }
        }
        std::string resources;
        if (Element const* pool = markup_.child(*node, JDFStrings::elm_ResourcePool)) {
            for (Element const* resource : markup_.children(*pool)) {
                if (resource->used) resources += (resources.empty() ? "" : ", ") + std::string(resource->name);
            }
        }
        what += resources.empty() ? ": none of its resources read" : ": read " + resources;
        note(NoteKind::Node, markup_.path(*node), node->line, what);
    }
    notes_.insert(notes_.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
}

void TicketReader::indexNode(Element const& node)
{
    node.used = true;
    for (char const* name : kNodeAttributes) take(node, name);
    // The processes of a node: its Types, else its Type when that is a process of its own.
    Attribute const* types = node.find("Types");
    Attribute const* type = node.find("Type");
    std::vector<std::string> processes;
    if (types != nullptr) {
        processes = words(types->value);
    } else if (type != nullptr && type->value != "Combined" && type->value != "ProcessGroup" &&
               type->value != "Product") {
        processes.emplace_back(type->value);
    }
    allTypes_.insert(allTypes_.end(), processes.begin(), processes.end());
    bool const combined = types != nullptr;
    processes_.emplace(&node, NodeProcesses{std::move(processes), combined});
    if (Element const* audits = markup_.child(node, JDFStrings::elm_AuditPool)) {
        audits->used = true;
        for (Element const* created : markup_.children(*audits, "Created")) {
            takeAll(markup_, *created);
        }
    }
    if (Element const* pool = markup_.child(node, JDFStrings::elm_ResourcePool)) {
        pool->used = true;
        for (std::uint32_t i = pool->firstChild; i != kNoElement; i = markup_.at(i).nextSibling) {
            Element const& resource = markup_.at(i);
            resources_[resource.name].push_back(&resource);
            if (Attribute const* id = resource.find("ID")) ids_.emplace(id->value, &resource);
        }
    }
    if (Element const* pool = markup_.child(node, "ResourceLinkPool")) {
        pool->used = true;
        for (std::uint32_t i = pool->firstChild; i != kNoElement; i = markup_.at(i).nextSibling) {
            Element const& link = markup_.at(i);
            if (Attribute const* ref = link.find("rRef")) links_.emplace(ref->value, &link);
        }
    }
}

Element const* TicketReader::resource(std::string_view name) const
{
    std::vector<Element const*> const& found = resourcesNamed(name);
    return found.empty() ? nullptr : found.front();
}

std::vector<Element const*> const& TicketReader::resourcesNamed(std::string_view name) const
{
    static std::vector<Element const*> const none;
    auto const found = resources_.find(name);
    return found == resources_.end() ? none : found->second;
}

Element const* TicketReader::byId(std::string const& id) const
{
    auto const found = ids_.find(id);
    return found == ids_.end() ? nullptr : found->second;
}

Element const* TicketReader::referred(Element const* reference) const
{
    if (reference == nullptr) return nullptr;
    std::optional<std::string> const ref = take(*reference, "rRef");
    reference->used = true;
    return ref ? byId(*ref) : nullptr;
}

std::vector<Element const*> TicketReader::linksOf(Element const& resource) const
{
    std::vector<Element const*> found;
    Attribute const* id = resource.find("ID");
    if (id == nullptr) return found;
    auto const [first, last] = links_.equal_range(id->value);
    for (auto it = first; it != last; ++it) {
        takeStructure(*it->second);
        found.push_back(it->second);
    }
    return found;
}

Element const* TicketReader::linkOf(Element const& resource) const
{
    std::vector<Element const*> const links = linksOf(resource);
    return links.empty() ? nullptr : links.front();
}

bool TicketReader::linksProcess(Element const& link, std::string_view process) const
{
    // The link's node: the parent of its link pool.
    if (link.parent == kNoElement || markup_.at(link.parent).parent == kNoElement) return false;
    auto const found = processes_.find(&markup_.at(markup_.at(link.parent).parent));
    if (found == processes_.end()) return false;
    NodeProcesses const& node = found->second;
    Attribute const* indexes = link.find("CombinedProcessIndex");
    if (indexes == nullptr) return !node.combined && node.processes.size() == 1 && node.processes.front() == process;
    for (std::string const& item : words(indexes->value)) {
        std::optional<int> const index = wholeNumber(item);
        if (index && *index >= 0 && static_cast<std::size_t>(*index) < node.processes.size() &&
            node.processes[static_cast<std::size_t>(*index)] == process) {
            return true;
        }
    }
    return false;
}

bool TicketReader::hasType(std::string_view type) const
{
    for (std::string const& t : allTypes_) {
        if (t == type) return true;
    }
    return false;
}

std::vector<Partition> TicketReader::partitions(Element const& resource) const
{
    std::vector<Partition> found;
    for (Element const* partition : markup_.children(resource, resource.name)) {
        partition->used = true;
        Attribute const* runIndex = partition->find(JDFStrings::atr_RunIndex);
        if (runIndex != nullptr) runIndex->used = true;
        found.push_back({partition, runIndex != nullptr ? runIndex->value : std::string_view()});
    }
    return found;
}

// ---- report ----

void TicketReader::reportLeftOut()
{
    // Depth first in document order: an element left out is reported, not what it holds.
    std::uint32_t i = 0;
    while (i != kNoElement) {
        Element const& element = markup_.at(i);
        bool const descend = element.used && element.firstChild != kNoElement;
        if (!element.used) {
            note(NoteKind::LeftOut, markup_.path(element), element.line,
                 element.foreign ? "an element of another namespace" : "an element");
        } else {
            for (Attribute const& attribute : element) {
                if (attribute.used) continue;
                note(NoteKind::LeftOut, markup_.path(element) + "/@" + std::string(attribute.name),
                     element.line,
                     (attribute.foreign ? "an attribute of another namespace: \"" : "\"") +
                         std::string(attribute.value) + "\"" +
                         (attribute.unplaced ? ": no ticket setting has that value" : ""));
            }
        }
        if (descend) {
            i = element.firstChild;
            continue;
        }
        // The next sibling of the element or of the nearest ancestor that has one.
        for (std::uint32_t up = i; up != kNoElement; up = markup_.at(up).parent) {
            i = markup_.at(up).nextSibling;
            if (i != kNoElement) break;
        }
    }
}

void TicketReader::note(NoteKind kind, std::string path, std::uint64_t line, std::string what)
{
    notes_.push_back({kind, JDF::neutralised(path), line, JDF::neutralised(what)});
}

void TicketReader::noteDefault(std::string const& path, std::string const& what)
{
    note(NoteKind::Defaulted, path, 0, what);
}

ts::UncategorizedSettings& TicketReader::misc()
{
    hasMisc_ = true;
    return misc_;
}

ts::FinishingSettings& TicketReader::finishing()
{
    hasFinishing_ = true;
    return finishing_;
}

ts::MediaSettings& TicketReader::media()
{
    hasMedia_ = true;
    return media_;
}

// ---- node header and comments ----

void TicketReader::readHeader()
{
    Element const& root = markup_.root();
    if (std::optional<std::string> name = take(root, JDFStrings::atr_DescriptiveName)) {
        ticket_.setJobName(std::move(*name));
    }
    if (std::optional<std::string> label = take(root, "vyr:LabelName")) {
        ticket_.setQueueName(std::move(*label));
    }
}

void TicketReader::readComments()
{
    Element const& root = markup_.root();
    for (Element const* comment : markup_.children(root, JDFStrings::elm_Comment)) {
        Attribute const* name = comment->find(JDFStrings::atr_Name);
        std::string const kind = name != nullptr ? std::string(name->value) : std::string();
        if (kind == "vyr:TicketVersion") {
            takeAll(markup_, *comment);
        } else if (kind == JDFStrings::ext_Covers) {
            if (auto const* row = JDF::lookupBy(kCoverComments, &CoverComment::text, markup_.text(*comment))) {
                takeAll(markup_, *comment);
                misc().setCover(row->key);
            }
        } else if (kind == "Instruction") {
            takeAll(markup_, *comment);
            misc().setOperatorNotes(markup_.text(*comment));
        } else if (kind == JDFStrings::ext_DocumentDimension) {
            std::optional<std::pair<double, double>> const size = numberPair(markup_.text(*comment));
            if (!size) continue;
            takeAll(markup_, *comment);
            int const first = tenthsOfPoints(size->first);
            int const second = tenthsOfPoints(size->second);
            if (landscapeDocument_) misc().setDocumentOrientation(ts::Orientation::Landscape);
            int const width = landscapeDocument_ ? second : first;
            int const height = landscapeDocument_ ? first : second;
            if (width != kDefaultDocumentWidth || height != kDefaultDocumentHeight) {
                misc().setDocumentWidth(width);
                misc().setDocumentHeight(height);
            }
        }
    }
}

// ---- customer info and contact ----

void TicketReader::readCustomerInfo()
{
    Element const* info = resource(JDFStrings::elm_CustomerInfo);
    if (info == nullptr) return;
    takeStructure(*info);
    linksOf(*info);
    if (std::optional<std::string> name = take(*info, "CustomerJobName")) {
        if (!ticket_.hasJobName()) ticket_.setJobName(std::move(*name));
    }
    if (std::optional<std::string> code = take(*info, "BillingCode")) {
        ticket_.setAccountId(std::move(*code));
    }
    if (std::optional<std::string> centre = take(*info, "vyr:AccountingCostCenter")) {
        misc().setCostCentre(std::move(*centre));
    }
    if (std::optional<std::string> custom = take(*info, "vyr:AccountingCustomInformation")) {
        misc().setCustom(std::move(*custom));
    }
    for (Element const* ref : markup_.children(*info, JDFStrings::elm_ContactRef)) {
        takeAll(markup_, *ref);
    }
}

void TicketReader::readContact()
{
    Element const* contact = resource(JDFStrings::elm_Contact);
    if (contact == nullptr) return;
    takeStructure(*contact);
    linksOf(*contact);
    take(*contact, "ContactTypes");
    if (std::optional<std::string> user = take(*contact, "vyr:UserID")) {
        ticket_.setUsername(std::move(*user));
    }
    for (Element const* channel : markup_.children(*contact, "vyr:ComChannel")) {
        Attribute const* type = channel->find(JDFStrings::atr_ChannelType);
        if (type == nullptr || type->value != "ComputerName") continue;
        takeAll(markup_, *channel);
        if (Attribute const* locator = channel->find(JDFStrings::atr_Locator)) {
            ticket_.setHostname(std::string(locator->value));
        }
    }
    if (Element const* person = markup_.child(*contact, "Person")) {
        person->used = true;
        if (std::optional<std::string> name = take(*person, "FamilyName")) {
            misc().setRecipientName(std::move(*name));
        }
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
