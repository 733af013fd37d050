// The version history that a schema's annotations carry (<Version Path="@Attr" Last="1.4"/>
// in the appinfo of a type or element): what each element of the schema's namespace may no
// longer carry after a version; with it the versions that the schema's documents may name
// (JDFJMFVersion) and its process tables (the links of each process's ResourceLinkPool and
// their <Constraint> annotations). Read from the schema files, or from the grammar file that
// keeps it beside the grammar (see GrammarFile.h). Private to the checking library.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

// "1.5" as 1005; 0 for a text that is no version "<major>.<minor>".
unsigned versionNumber(std::u16string_view text);

// An attribute, a child element or the element itself, in the versions up to last only.
struct Deprecation {
    enum class Kind { Attribute, Child, Element };
    Kind kind;
    std::u16string name;  // of the attribute or the child; "" for the element itself
    unsigned last;        // versionNumber of the last version that has it
    std::string lastText;
};

// A link that a process's table names, with its Usage (Input, Output), its ProcessUsage ("" for
// any) and the least number of them that the process needs. Link "*": any link of that Usage.
struct LinkUse {
    std::u16string link;
    std::u16string usage;
    std::u16string processUsage;
    unsigned minimum;
};

// The process table of a node type: the links that its ResourceLinkPool takes and their uses.
struct ProcessTable {
    std::vector<std::u16string> links;
    std::vector<LinkUse> uses;
};

// An element's type in the schema as its place in the document tells it, and what the
// annotations say of it there.
struct Typed {
    std::u16string_view type;                      // "" where the schema does not name one
    std::vector<Deprecation> const* deprecations;  // null when nothing
    // The children that its annotations' constraints need (minOccurs 1 or more); null for none.
    std::vector<std::u16string> const* needs;
};

class SchemaVersions {
public:
    // The history of the schema that DIR/JDF.xsd and the files it includes and imports make;
    // null when DIR/JDF.xsd cannot be read.
    static std::shared_ptr<SchemaVersions const> read(std::string const& directory);

    // The history as text (UTF-8, a line per entry), which restored() reads back; null from
    // restored() when the text is no such text.
    std::string saved() const;
    static std::shared_ptr<SchemaVersions const> restored(std::string const& text);

    std::u16string const& targetNamespace() const { return namespace_; }
    // What the annotations say of an element of the schema's namespace (by its local name);
    // null when nothing. An element whose name the schema gives several types of its own
    // (another type, another resource's) has no entry: the name does not tell which applies.
    std::vector<Deprecation> const* forElement(std::u16string_view element) const;
    // What the annotations of a complex type say (by its name), for an element that names its
    // type (xsi:type); null when nothing.
    std::vector<Deprecation> const* forType(std::u16string_view type) const;

    // The root element of the schema's namespace by its global declaration; none when it has
    // none.
    std::optional<Typed> rootOf(std::u16string_view element) const;
    // A child by its parent's type: declared in that type's content (its groups and base types
    // included), else a global element of a substitution group; none when the schema does not
    // tell.
    std::optional<Typed> childOf(std::u16string_view parentType, std::u16string_view element) const;
    // A complex type named by xsi:type (its type "" when the schema has no such type).
    Typed ofType(std::u16string_view type) const;

    // Whether the schema's JDFJMFVersion lists a version ("1.2").
    bool allowsVersion(std::u16string_view version) const;
    // The table of a process (a node's Type) that has a link pool of its own; null for others
    // (Product, Combined, ProcessGroup and the types that the schema does not know).
    ProcessTable const* forProcess(std::u16string_view process) const;

    struct Builder;

private:
    // Where a list is kept for a name (one the list owns).
    bool restoreLine(std::vector<std::string_view> const& fields);
    template <typename Table>
    typename Table::mapped_type& listOf(Table& table, std::u16string const& name);

    std::u16string namespace_;
    std::unordered_map<std::u16string_view, std::vector<Deprecation>> elements_;
    std::unordered_map<std::u16string_view, std::vector<Deprecation>> types_;
    std::vector<std::u16string> versions_;
    std::unordered_map<std::u16string_view, ProcessTable> processes_;
    std::deque<std::u16string> names_;  // owns the keys of the tables

    // What the content of a complex type or a group declares.
    struct Declared {
        std::u16string_view type;  // "" where it cannot be told (anonymous, declared twice)
        bool global;               // a reference to the global element of the child's name
    };
    struct Content {
        std::u16string_view base;
        std::vector<std::u16string_view> groups;
        std::unordered_map<std::u16string_view, Declared> children;
    };
    struct Global {
        std::u16string_view type;
        bool substitutes;  // a member of a substitution group
    };
    std::u16string_view kept(std::u16string const& text);
    Typed declaration(std::u16string_view element, std::u16string_view type) const;
    static constexpr unsigned kMaxHops = 64;
    Declared const* declaredIn(std::u16string_view type, std::u16string_view element,
                               unsigned hops) const;
    template <typename Line>
    void saveContents(Line const& line) const;
    std::optional<Typed> ofGlobal(std::u16string_view element) const;

    std::unordered_set<std::u16string> texts_;  // owns the names below (kept())
    std::unordered_map<std::u16string_view, Content> contents_;
    std::unordered_map<std::u16string_view, Global> globals_;
    // What the annotations say of an element of a name and a type ("Name Type").
    std::unordered_map<std::u16string_view, std::vector<Deprecation>> declarations_;
    // The children that an element of a name and a type ("Name Type") needs, and a type.
    std::unordered_map<std::u16string_view, std::vector<std::u16string>> needs_;
    std::unordered_map<std::u16string_view, std::vector<std::u16string>> typeNeeds_;
};

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
