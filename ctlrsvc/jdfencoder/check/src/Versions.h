// The version history that a schema's annotations carry (<Version Path="@Attr" Last="1.4"/>
// in the appinfo of a type or element): what each element of the schema's namespace may no
// longer carry after a version. Read from the schema files, or from the grammar file that keeps
// it beside the grammar (see GrammarCache.h). Private to the checking library.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

    struct Builder;

private:
    // Where a list is kept for a name (one the list owns).
    std::vector<Deprecation>& listOf(
        std::unordered_map<std::u16string_view, std::vector<Deprecation>>& table,
        std::u16string const& name);

    std::u16string namespace_;
    std::unordered_map<std::u16string_view, std::vector<Deprecation>> elements_;
    std::unordered_map<std::u16string_view, std::vector<Deprecation>> types_;
    std::deque<std::u16string> names_;  // owns the keys of elements_
};

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
