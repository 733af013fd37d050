#include "Versions.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "GrammarCache.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

namespace fs = std::filesystem;
namespace xml = XERCES_CPP_NAMESPACE;
using Text = std::u16string;
using TextView = std::u16string_view;

constexpr TextView kXsd = u"http://www.w3.org/2001/XMLSchema";
constexpr char kRootSchema[] = "JDF.xsd";

TextView view(XMLCh const* text)
{
    return text == nullptr ? TextView() : TextView(text);
}

bool isName(TextView text)
{
    if (text.empty()) return false;
    for (char16_t c : text) {
        bool const word = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'_';
        if (!word) return false;
    }
    return true;
}

bool endsWith(TextView text, TextView end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A declaration at the top of a schema whose annotation holds Version entries.
struct Holder {
    bool element;  // an element declaration (its type in type), else a complex type
    Text name;
    Text type;
    std::vector<std::pair<Text, Text>> entries;  // Path, Last
};

}  // namespace

struct SchemaVersions::Builder : xml::DefaultHandler {
    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const*,
                      xml::Attributes const& attributes) override
    {
        TextView const local = view(localName);
        bool const xsd = view(uri) == kXsd;
        ++depth;
        if (xsd && depth == 1 && local == u"schema" && targetNamespace.empty())
            targetNamespace = view(attributes.getValue(u"targetNamespace"));
        TextView const name = view(attributes.getValue(u"name"));
        if (xsd && local == u"element" && !name.empty())
            types[Text(name)].insert(Text(JDF::localPart(view(attributes.getValue(u"type")))));
        if (xsd && (local == u"include" || local == u"import" || local == u"redefine")) {
            TextView const location = view(attributes.getValue(u"schemaLocation"));
            if (!location.empty()) files.emplace_back(location.begin(), location.end());
        }
        if (xsd && depth == 2) {
            open = (local == u"element" || local == u"complexType") && !name.empty();
            if (open) {
                holders.push_back({local == u"element", Text(name),
                                   Text(JDF::localPart(view(attributes.getValue(u"type")))), {}});
            }
        }
        TextView const last = view(attributes.getValue(u"Last"));
        if (!xsd && open && local == u"Version" && !last.empty())
            holders.back().entries.emplace_back(view(attributes.getValue(u"Path")), last);
    }
    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        if (--depth == 1) open = false;
    }

    // The element names that a holder's entries apply to, and the types they must all have.
    void build(SchemaVersions& versions) const;

    std::size_t depth = 0;
    bool open = false;
    Text targetNamespace;
    std::map<Text, std::set<Text>> types;  // element name -> the types of its declarations
    std::vector<Holder> holders;
    std::vector<Text> files;  // included and imported, as named
};

unsigned versionNumber(TextView text)
{
    std::size_t const dot = text.find(u'.');
    if (dot == 0 || dot == TextView::npos || dot + 1 == text.size() || text.size() > 9) return 0;
    unsigned major = 0;
    unsigned minor = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == dot) continue;
        if (text[i] < u'0' || text[i] > u'9') return 0;
        unsigned& part = i < dot ? major : minor;
        part = part * 10 + static_cast<unsigned>(text[i] - u'0');
    }
    return major * 1000 + minor;
}

namespace {

// Adds what an annotation's entries say to a list; where two annotations disagree, the later
// last version holds.
void addEntries(std::vector<std::pair<Text, Text>> const& entries, std::vector<Deprecation>& list)
{
    for (auto const& [path, lastText] : entries) {
        unsigned const last = versionNumber(lastText);
        bool const attribute = !path.empty() && path[0] == u'@';
        Text const entry = attribute ? path.substr(1) : path;
        if (last == 0 || (entry != u"." && !isName(entry))) continue;
        Deprecation::Kind const kind = entry == u"."   ? Deprecation::Kind::Element
                                       : attribute     ? Deprecation::Kind::Attribute
                                                       : Deprecation::Kind::Child;
        Text const named = kind == Deprecation::Kind::Element ? Text() : entry;
        auto same = std::find_if(list.begin(), list.end(), [&](Deprecation const& d) {
            return d.kind == kind && d.name == named;
        });
        std::string const text(lastText.begin(), lastText.end());
        if (same == list.end()) {
            list.push_back({kind, named, last, text});
        } else if (same->last < last) {
            same->last = last;
            same->lastText = text;
        }
    }
}

}  // namespace

// A holder applies to the elements declared with its type, and to those that name the type
// (xsi:type). The annotation of a resource (element X of type X_r, or type X_r itself) applies
// to its partitions and its elements too (X_rp, X_re: they share its attributes). An element
// name declared with any other type as well is left out: its name does not tell which type a
// document's element has.
void SchemaVersions::Builder::build(SchemaVersions& versions) const
{
    std::map<Text, std::set<Text>> namesOfType;
    for (auto const& [name, declared] : types) {
        for (Text const& type : declared) namesOfType[type].insert(name);
    }
    std::map<Text, std::vector<Deprecation>> byElement;
    std::map<Text, std::vector<Deprecation>> byType;
    for (Holder const& holder : holders) {
        Text const type = holder.element ? holder.type : holder.name;
        if (!holder.element) addEntries(holder.entries, byType[type]);
        std::set<Text> allowed{type};
        if (endsWith(type, u"_r")) {
            Text const family = type.substr(0, type.size() - 1);
            allowed.insert({family + u"rp", family + u"re"});
        }
        std::set<Text> names;
        if (holder.element) {
            names.insert(holder.name);
        } else if (auto const named = namesOfType.find(type); named != namesOfType.end()) {
            names = named->second;
        }
        for (Text const& name : names) {
            auto const declared = types.find(name);
            if (declared == types.end()) continue;
            bool const sole = std::all_of(declared->second.begin(), declared->second.end(),
                                          [&](Text const& t) { return allowed.count(t) != 0; });
            if (sole) addEntries(holder.entries, byElement[name]);
        }
    }
    versions.namespace_ = targetNamespace;
    auto const keep = [&versions](std::map<Text, std::vector<Deprecation>>& found,
                                  auto& table) {
        for (auto& [name, list] : found) {
            if (!list.empty()) versions.listOf(table, name) = std::move(list);
        }
    };
    keep(byElement, versions.elements_);
    keep(byType, versions.types_);
}

std::vector<Deprecation>& SchemaVersions::listOf(
    std::unordered_map<TextView, std::vector<Deprecation>>& table, Text const& name)
{
    auto const found = table.find(name);
    if (found != table.end()) return found->second;
    names_.push_back(name);
    return table[TextView(names_.back())];
}

// Reads DIR/JDF.xsd and the files of DIR that it includes and imports, each once.
std::shared_ptr<SchemaVersions const> SchemaVersions::read(std::string const& directory)
{
    SchemaVersions::Builder builder;
    std::set<std::string> done;
    std::vector<std::string> queue{kRootSchema};
    while (!queue.empty()) {
        std::string const name = queue.back();
        queue.pop_back();
        if (!done.insert(name).second) continue;
        std::string text;
        if (!readFile(fs::path(directory) / name, text)) {
            if (name == kRootSchema) return nullptr;
            continue;
        }
        builder.files.clear();
        builder.depth = 0;
        try {
            JDF::parseSax(text, builder);
        } catch (JDF::ReadError const&) {
            if (name == kRootSchema) return nullptr;
            continue;
        }
        for (Text const& file : builder.files) {
            std::string const plain(JDF::toUtf8(file.c_str()));
            if (plain.find_first_of("/\\:") == std::string::npos) queue.push_back(plain);
        }
    }
    auto versions = std::make_shared<SchemaVersions>();
    builder.build(*versions);
    return versions;
}

namespace {

// The kinds of entry as saved, in the order of Deprecation::Kind.
constexpr char kKinds[] = "ace";

std::string utf8(Text const& text) { return JDF::toUtf8(text.c_str()); }

// The fields of a line, split at tabs.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        std::size_t const tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

}  // namespace

// "namespace <uri>", then a line per entry: "element" or "type", the element's or the type's
// name, the kind, the attribute's or the child's name, the last version. Names are XML names
// and versions digits, so that none holds a tab or a line end.
std::string SchemaVersions::saved() const
{
    std::string text = "namespace\t" + utf8(namespace_) + "\n";
    auto const save = [&text](char const* table, auto const& lists) {
        std::map<Text, std::vector<Deprecation> const*> sorted;
        for (auto const& [name, list] : lists) sorted.emplace(name, &list);
        for (auto const& [name, list] : sorted) {
            for (Deprecation const& d : *list) {
                text += std::string(table) + '\t' + utf8(name) + '\t' +
                        kKinds[static_cast<int>(d.kind)] + '\t' + utf8(d.name) + '\t' +
                        d.lastText + '\n';
            }
        }
    };
    save("element", elements_);
    save("type", types_);
    return text;
}

std::shared_ptr<SchemaVersions const> SchemaVersions::restored(std::string const& text)
{
    auto versions = std::make_shared<SchemaVersions>();
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        std::size_t const end = rest.find('\n');
        if (end == std::string_view::npos) return nullptr;
        std::vector<std::string_view> const fields = fieldsOf(rest.substr(0, end));
        rest.remove_prefix(end + 1);
        if (first) {
            if (fields.size() != 2 || fields[0] != "namespace") return nullptr;
            versions->namespace_ = JDF::toUtf16(std::string(fields[1]));
            first = false;
            continue;
        }
        if (fields.size() != 5 || fields[1].empty() || fields[2].size() != 1) return nullptr;
        char const* const kind = std::strchr(kKinds, fields[2][0]);
        Text const lastText = JDF::toUtf16(std::string(fields[4]));
        unsigned const last = versionNumber(lastText);
        bool const element = fields[0] == "element";
        if (kind == nullptr || *kind == '\0' || last == 0 || (!element && fields[0] != "type"))
            return nullptr;
        versions->listOf(element ? versions->elements_ : versions->types_,
                         JDF::toUtf16(std::string(fields[1])))
            .push_back({static_cast<Deprecation::Kind>(kind - kKinds),
                        JDF::toUtf16(std::string(fields[3])), last, std::string(fields[4])});
    }
    if (first) return nullptr;
    return versions;
}

std::vector<Deprecation> const* SchemaVersions::forElement(TextView element) const
{
    auto const found = elements_.find(element);
    return found == elements_.end() ? nullptr : &found->second;
}

std::vector<Deprecation> const* SchemaVersions::forType(TextView type) const
{
    auto const found = types_.find(type);
    return found == types_.end() ? nullptr : &found->second;
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
