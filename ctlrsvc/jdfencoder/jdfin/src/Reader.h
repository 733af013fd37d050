// The reader of one document: the resources of its nodes by name and ID, and one member
// function per part of the ticket that reads it back. Private to the library.
//
// Sources: Reader.cpp (index of nodes and resources, report, node header, comments, customer),
// Media.cpp (media, run list), PageProgram.cpp (page program, covers), Layout.cpp (layout
// preparation, marks), Colour.cpp (interpreting, rendering, colour, screening), Finishing.cpp
// (digital printing, finishing), Intents.cpp (product intents).
#pragma once

#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Markup.h"
#include "jdf/Lookup.h"
#include "jdf/Read.h"
#include "jdfin/TicketReader.h"
#include "ticketmapping/Mappings.h"
#include "ticketsettingsi/TicketSettings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

namespace ts = iface::ticketsettingsi;
using namespace iface::ticketmapping;

// The row of a table whose member is the text read (the other direction of the writer's
// lookup), or null when nothing was read or no row writes it.
template <typename Row, std::size_t N, typename Member>
Row const* rowRead(Row const (&table)[N], Member Row::*member, std::optional<std::string> const& text)
{
    return text ? JDF::lookupBy(table, member, *text) : nullptr;
}

// The enumerator of a text of the document by the document layer's names of an enumerated
// attribute (JDF::JDFMedia::HoleTypeOf, ...): 0 for no text, -1 for a text that names none.
inline int enumeratorRead(std::string_view text, int (*enumeratorOf)(std::string_view))
{
    if (text.empty()) return 0;
    int const value = enumeratorOf(text);
    return value != 0 ? value : -1;
}

// The row of a table whose member is the enumerator of the text read, or null when nothing was
// read or no row writes it.
template <typename Row, std::size_t N, typename Member>
Row const* rowRead(Row const (&table)[N], Member Row::*member, std::optional<std::string> const& text,
                   int (*enumeratorOf)(std::string_view))
{
    return text ? JDF::lookupBy(table, member, enumeratorRead(*text, enumeratorOf)) : nullptr;
}

// Whether `placed` holds for the value of an attribute (null: none): then the attribute is
// taken, else left for the report as a value that no ticket setting has. A test that reads the
// value keeps what it read, so that nothing is read twice.
template <typename Placed>
bool takenIf(Attribute const* attribute, Placed placed)
{
    if (attribute == nullptr) return false;
    bool const found = placed(attribute->value);
    settle(*attribute, found);
    return found;
}

// The value of an attribute where `placed` holds for it, as takenIf takes it; else nullopt.
template <typename Placed>
std::optional<std::string> takePlaced(Attribute const* attribute, Placed placed)
{
    if (!takenIf(attribute, placed)) return std::nullopt;
    return std::string(attribute->value);
}

// The row of a table that the attribute's text (by the document layer's names, where given)
// is written by, the attribute taken; null where none is, the attribute left for the report.
template <typename Row, std::size_t N, typename Member, typename... EnumeratorOf>
Row const* takeRow(Attribute const* attribute, Row const (&table)[N], Member Row::*member,
                   EnumeratorOf... enumeratorOf)
{
    Row const* row = nullptr;
    takenIf(attribute, [&](std::string_view text) {
        row = rowRead(table, member, std::optional<std::string>(text), enumeratorOf...);
        return row != nullptr;
    });
    return row;
}

// Whether a text is one of the names.
template <std::size_t N>
bool isOneOf(std::string_view text, std::string_view const (&names)[N])
{
    for (std::string_view name : names) {
        if (name == text) return true;
    }
    return false;
}

// Numbers of the document: "150", "2.8346456692913384 0", "INF".
std::optional<double> number(std::string_view text);
std::optional<std::pair<double, double>> numberPair(std::string_view text);
// "true" or "false".
bool isBoolean(std::string_view text);
// Sides of a layout or of a layout intent: one-sided or two-sided, of any kind.
bool isSides(std::string_view text);
// A length in points as the ticket's tenths of a millimetre.
int tenthsOfPoints(double points);
// An int of the document when the text is one; nullopt otherwise.
std::optional<int> wholeNumber(std::string_view text);
// The int of an attribute, taken; nullopt (the attribute left out) where it holds none.
std::optional<int> wholeTaken(Attribute const* attribute);
// The two numbers of an attribute, taken; nullopt (the attribute left out) where it holds none.
std::optional<std::pair<double, double>> numberPairTaken(Attribute const* attribute);
// A number of the document as an int: its whole part, held within int's range (a NaN as 0).
int clampedInt(double value);

struct CoverPartitions;
struct CoverReading;

// A partition of a resource by RunIndex, as read.
struct Partition {
    Element const* element = nullptr;
    std::string_view runIndex;  // held by the markup
};

class TicketReader {
public:
    TicketReader(Markup const& markup, ReadOptions const& options, std::vector<Note>& notes);
    ts::TicketSettings read();

private:
    // ---- index and report ----
    void indexNodes();
    void indexNode(Element const& node);
    Element const* resource(std::string_view name) const;
    std::vector<Element const*> const& resourcesNamed(std::string_view name) const;
    Element const* byId(std::string const& id) const;
    // The resource that a reference element (MediaRef, ...) refers to, the reference used.
    Element const* referred(Element const* reference) const;
    // The link of a resource, taken; null when none links it.
    Element const* linkOf(Element const& resource) const;
    std::vector<Element const*> linksOf(Element const& resource) const;
    bool hasType(std::string_view type) const;
    // Whether a link is one of the process's: its CombinedProcessIndex points at the process in
    // its own node's Types, or (without one) its node is of that process alone.
    bool linksProcess(Element const& link, std::string_view process) const;
    std::vector<Partition> partitions(Element const& resource) const;
    void reportNodes();
    void reportLeftOut();
    void note(NoteKind kind, std::string path, std::uint64_t line, std::string what);
    void noteDefault(std::string const& path, std::string const& what);
    ts::UncategorizedSettings& misc();
    ts::FinishingSettings& finishing();
    ts::MediaSettings& media();

    // ---- node header, comments, customer (Reader.cpp) ----
    void readHeader();
    void readComments();
    void readCustomerInfo();
    void readContact();

    // ---- media and page program (Media.cpp, PageProgram.cpp) ----
    void readLayoutElement();
    ts::MediaSettings readMedia(Element const& media);
    void readJobMedia();
    void readPageProgram();
    // Covers that a document of another system shows only by the pages of its partitions; false
    // when it shows none.
    bool guessCovers(CoverPartitions (&covers)[2]);
    // Both covers' partitions read and decoded, the first split printing partitions the front's
    // (the largest size_t: as their media and RunIndex tell).
    CoverReading readCovers(bool front, bool back, std::size_t split);
    // The covers' partitions; the number of printing partitions taken as the front's.
    std::size_t readCoverPartitions(CoverPartitions (&covers)[2], bool front, bool back, std::size_t split,
                                    bool& referring);
    void readInsertSheets(Element const& partition, std::size_t insertAt, CoverPartitions (&covers)[2], bool front,
                          bool back);
    // The media of the front and the back cover, as their partitions and sheets refer to them.
    std::pair<Element const*, Element const*> coverMedia(std::vector<Element const*> const& printedMedia,
                                                         Element const* insertPartition,
                                                         std::optional<JDF::RunRange> const& body,
                                                         bool printedAfterSheet) const;
    std::size_t frontSheetCount(CoverPartitions const (&covers)[2], std::vector<Element const*> const& media,
                                std::size_t insertAt, std::string const& body) const;
    void readFinalComponent();

    // ---- layout (Layout.cpp) ----
    void readLayoutPreparationParams();
    void readImposition(Element const& params);
    void readBinding(Element const& params, bool booklet);
    void readFolding(Element const& params);
    void readPageCell(Element const& params, bool booklet);
    void readLayout();
    void readMarks(Element const& markObject);

    // ---- colour (Colour.cpp) ----
    void readInterpretingParams();
    void readRenderingParams();
    void readColorantControl();
    void readPrintCondition();
    void readColorCorrectionParams();
    void readColorSpaceConversionParams();
    void readSourceColour(Element const& params, char const* sourceCS, bool rgb);
    void readTrappingDetails();
    void readScreeningParams();

    // ---- finishing (Finishing.cpp) ----
    void readDigitalPrintingParams();
    void readCoverApplicationParams();
    void readMailboxDetails();
    void readHoleMakingParams();
    void readCreasingParams();
    void readFoldingParams();
    void readStitchingParams();
    void readTrimmingParams();
    // The Orientation of the input and output component links of a process, taken.
    std::pair<std::string, std::string> componentOrientations(std::string_view process,
                                                              bool* present = nullptr) const;
    bool portraitDocument() const;

    // ---- intents (Intents.cpp) ----
    void readIntents();
    void readMediaIntent(Element const& intent);
    void readLayoutIntent(Element const& intent);
    void readBindingIntent(Element const& intent);
    // The attribute of an intent's setting (an attribute, else its span's Actual or Preferred),
    // the span taken; null for none.
    Attribute const* intentValue(Element const& intent, char const* name) const;
    void noteIntent(Element const& intent, std::string const& setting);

    Markup const& markup_;
    ReadOptions options_;
    std::vector<Note>& notes_;
    ts::TicketSettings ticket_;
    ts::MediaSettings media_;
    ts::FinishingSettings finishing_;
    ts::UncategorizedSettings misc_;
    bool hasMedia_ = false;
    bool hasFinishing_ = false;
    bool hasMisc_ = false;

    std::vector<Element const*> nodes_;      // every JDF node, the root first
    // The processes of a node: its Types by index (combined), else its Type.
    struct NodeProcesses {
        std::vector<std::string> processes;
        bool combined = false;
    };
    std::unordered_map<Element const*, NodeProcesses> processes_;
    std::vector<std::string> allTypes_;      // those of every node
    // The resources of every node by name, each name's in document order.
    std::unordered_map<std::string_view, std::vector<Element const*>> resources_;
    std::unordered_map<std::string_view, Element const*> ids_;
    std::unordered_multimap<std::string_view, Element const*> links_;  // by rRef

    // What the parts tell each other.
    Element const* jobMedia_ = nullptr;
    bool landscapeDocument_ = false;
    bool booklet_ = false;
    bool cutMarks_ = false;                                  // the layout asks for cut marks
    std::vector<std::pair<std::string_view, std::string>> printModes_;  // RunIndex, print mode
};

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
