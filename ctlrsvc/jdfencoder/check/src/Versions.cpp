#include "Versions.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "GrammarFile.h"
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
    bool substitutes;  // an element of a substitution group
    std::vector<Text> needs;  // the children that its constraints need
};

// A child element that the content of a declaration at the top declares: its type, or a
// reference to the global element of its name.
struct ChildDeclaration {
    Text type;
    bool global;
};

// What a process's complex type says of its ResourceLinkPool: the pool's type and the links
// of its <Constraint> annotations.
struct ProcessDeclaration {
    Text pool;
    std::vector<LinkUse> uses;
};

constexpr TextView kLinkPoolPath = u"ResourceLinkPool/";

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
        TextView const type = JDF::localPart(view(attributes.getValue(u"type")));
        if (xsd && local == u"element" && !name.empty()) types[Text(name)].insert(Text(type));
        if (xsd && (local == u"include" || local == u"import" || local == u"redefine")) {
            TextView const location = view(attributes.getValue(u"schemaLocation"));
            if (!location.empty()) files.emplace_back(location.begin(), location.end());
        }
        if (xsd && depth == 2) {
            top = name;
            open = (local == u"element" || local == u"complexType") && !name.empty();
            if (open) {
                bool const substitutes = !view(attributes.getValue(u"substitutionGroup")).empty();
                holders.push_back(
                    {local == u"element", Text(name), Text(type), {}, substitutes, {}});
            }
        }
        if (xsd && depth > 2 && !top.empty()) readContent(local, name, type, attributes);
        TextView const last = view(attributes.getValue(u"Last"));
        if (!xsd && open && local == u"Version" && !last.empty())
            holders.back().entries.emplace_back(view(attributes.getValue(u"Path")), last);
        if (!xsd && open && local == u"Constraint") readConstraint(attributes);
    }
    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        if (depth == inElement) inElement = 0;
        if (--depth == 1) {
            open = false;
            top.clear();
        }
    }

    // Inside a declaration at the top: its base type, the links and groups that it refers to,
    // the type of a process's link pool, the versions of JDFJMFVersion.
    void readContent(TextView local, TextView name, TextView type,
                     xml::Attributes const& attributes)
    {
        TextView const base = JDF::localPart(view(attributes.getValue(u"base")));
        TextView const ref = JDF::localPart(view(attributes.getValue(u"ref")));
        if ((local == u"extension" || local == u"restriction") && !base.empty())
            bases[top] = base;
        if (local == u"element" && endsWith(ref, u"Link")) refs[top].emplace_back(ref);
        if (local == u"element") readChild(name, type, ref);
        if (local == u"group" && !ref.empty()) groups[top].emplace_back(ref);
        if (local == u"element" && name == u"ResourceLinkPool") processes[top].pool = type;
        if (local == u"enumeration" && top == u"JDFJMFVersion")
            versions.emplace_back(view(attributes.getValue(u"value")));
    }
    // A child of the declaration's own content (not of a local element's anonymous type); a
    // name declared twice otherwise is one whose type cannot be told.
    void readChild(TextView name, TextView type, TextView ref)
    {
        if (inElement != 0) return;
        inElement = depth;
        Text const child(ref.empty() ? name : ref);
        if (child.empty()) return;
        ChildDeclaration const declared{ref.empty() ? Text(type) : Text(), !ref.empty()};
        auto const [at, added] = children[top].try_emplace(child, declared);
        if (!added && (at->second.type != declared.type || at->second.global != declared.global))
            at->second = {Text(), false};
    }
    // A constraint of a process's link pool, or a child that the declaration needs.
    void readConstraint(xml::Attributes const& attributes)
    {
        TextView const path = view(attributes.getValue(u"Path"));
        TextView const minimum = view(attributes.getValue(u"minOccurs"));
        if (path.substr(0, kLinkPoolPath.size()) != kLinkPoolPath) {
            if (isName(path) && !minimum.empty() && minimum != u"0")
                holders.back().needs.emplace_back(path);
            return;
        }
        processes[top].uses.push_back({Text(path.substr(kLinkPoolPath.size())),
                                       Text(view(attributes.getValue(u"Usage"))),
                                       Text(view(attributes.getValue(u"ProcessUsage"))),
                                       minimum == u"0" || minimum.empty() ? 0u : 1u});
    }

    // The element names that a holder's entries apply to, and the types they must all have.
    void build(SchemaVersions& versions) const;
    // The deprecations of a type: its own, its base types' and, for a resource's partitions
    // and elements (X_rp, X_re), the resource's (X_r).
    std::vector<Deprecation> ofType(std::map<Text, std::vector<Deprecation>> const& own,
                                    Text const& type) const;
    void buildProcesses(SchemaVersions& versions) const;
    void buildContents(SchemaVersions& versions) const;

    std::size_t depth = 0;
    std::size_t inElement = 0;  // the depth of the local element that is open, 0 for none
    bool open = false;
    Text top;  // the name of the declaration at the top that is open
    Text targetNamespace;
    std::map<Text, std::set<Text>> types;  // element name -> the types of its declarations
    std::vector<Holder> holders;
    std::vector<Text> files;  // included and imported, as named
    std::map<Text, Text> bases;
    std::map<Text, std::vector<Text>> refs;    // declaration -> the links it refers to
    std::map<Text, std::vector<Text>> groups;  // declaration -> the groups it refers to
    std::map<Text, ProcessDeclaration> processes;
    std::map<Text, std::map<Text, ChildDeclaration>> children;  // declaration -> its children
    std::vector<Text> versions;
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

// Adds an entry to a list; where two annotations disagree, the later last version holds.
void addDeprecation(Deprecation const& deprecation, std::vector<Deprecation>& list)
{
    auto same = std::find_if(list.begin(), list.end(), [&](Deprecation const& d) {
        return d.kind == deprecation.kind && d.name == deprecation.name;
    });
    if (same == list.end()) {
        list.push_back(deprecation);
    } else if (same->last < deprecation.last) {
        same->last = deprecation.last;
        same->lastText = deprecation.lastText;
    }
}

// Adds what an annotation's entries say to a list.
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
        addDeprecation({kind, named, last, std::string(lastText.begin(), lastText.end())}, list);
    }
}

// The entries that every list has (an entry of a kind and name), each with the latest of their
// last versions: what holds whichever of the lists applies.
std::vector<Deprecation> common(std::vector<std::vector<Deprecation>> const& lists)
{
    if (lists.empty()) return {};
    std::vector<Deprecation> result;
    for (Deprecation const& candidate : lists.front()) {
        Deprecation kept = candidate;
        bool const everywhere = std::all_of(lists.begin() + 1, lists.end(), [&](auto const& list) {
            auto const same = std::find_if(list.begin(), list.end(), [&](Deprecation const& d) {
                return d.kind == candidate.kind && d.name == candidate.name;
            });
            if (same == list.end()) return false;
            if (same->last > kept.last) kept = *same;
            return true;
        });
        if (everywhere) result.push_back(kept);
    }
    return result;
}

// The resource type (X_r) of a resource's partition or element type (X_rp, X_re); "" for others.
Text resourceOf(Text const& type)
{
    for (TextView const suffix : {TextView(u"_rp"), TextView(u"_re")}) {
        if (endsWith(type, suffix) && type.size() > suffix.size())
            return type.substr(0, type.size() - suffix.size()) + u"_r";
    }
    return Text();
}

}  // namespace

template <typename Table>
typename Table::mapped_type& SchemaVersions::listOf(Table& table, Text const& name)
{
    auto const found = table.find(name);
    if (found != table.end()) return found->second;
    names_.push_back(name);
    return table[TextView(names_.back())];
}

std::vector<Deprecation> SchemaVersions::Builder::ofType(
    std::map<Text, std::vector<Deprecation>> const& own, Text const& type) const
{
    std::vector<Deprecation> list;
    std::set<Text> seen;
    // The type, its family's resource and their bases, each once (a base chain has no cycle in
    // a schema that loads, but the files are read as they are).
    std::vector<Text> queue{type};
    while (!queue.empty()) {
        Text const next = queue.back();
        queue.pop_back();
        if (next.empty() || !seen.insert(next).second) continue;
        if (auto const found = own.find(next); found != own.end()) {
            for (Deprecation const& d : found->second) addDeprecation(d, list);
        }
        if (auto const base = bases.find(next); base != bases.end()) queue.push_back(base->second);
        queue.push_back(resourceOf(next));
    }
    return list;
}

// A complex type's annotation applies to the elements of its type, of the types derived from it
// and to those that name such a type (xsi:type); a resource's (element X of type X_r, or type
// X_r itself) to its partitions and its elements too (X_rp, X_re: they share its attributes).
// An element name that the schema declares with several types gets what all of them say: its
// name does not tell which type a document's element has.
void SchemaVersions::Builder::build(SchemaVersions& versions) const
{
    std::map<Text, std::vector<Deprecation>> own;
    std::map<Text, std::vector<std::pair<Text, Text>>> ofElement;  // by the holder's type
    std::map<Text, Text> elementType;
    std::map<Text, Holder const*> globalElements;
    std::map<Text, std::vector<Text>> typeNeeds;
    for (Holder const& holder : holders) {
        if (holder.element) globalElements[holder.name] = &holder;
        if (!holder.element && !holder.needs.empty()) typeNeeds[holder.name] = holder.needs;
        if (!holder.element) {
            addEntries(holder.entries, own[holder.name]);
        } else if (!holder.entries.empty()) {
            ofElement[holder.name] = holder.entries;
            elementType[holder.name] = holder.type;
        }
    }
    std::map<Text, std::vector<Deprecation>> byType;
    for (auto const& [type, list] : own) byType[type] = ofType(own, type);
    for (auto const& [type, base] : bases) byType[type] = ofType(own, type);
    std::map<Text, std::vector<Deprecation>> byElement;
    for (auto const& [name, declared] : types) {
        std::vector<std::vector<Deprecation>> lists;
        for (Text const& type : declared) {
            lists.push_back(ofType(own, type));
            auto const entries = ofElement.find(name);
            Text const holderType = entries == ofElement.end() ? Text() : elementType.at(name);
            if (!holderType.empty() && (type == holderType || resourceOf(type) == holderType))
                addEntries(entries->second, lists.back());
            if (!type.empty() && !lists.back().empty())
                versions.listOf(versions.declarations_, name + u" " + type) = lists.back();
            std::vector<Text> needs = type.empty() ? std::vector<Text>() : typeNeeds[type];
            if (auto const global = globalElements.find(name);
                !type.empty() && global != globalElements.end() && global->second->type == type)
                needs.insert(needs.end(), global->second->needs.begin(), global->second->needs.end());
            if (!needs.empty()) versions.listOf(versions.needs_, name + u" " + type) = needs;
        }
        byElement[name] = common(lists);
    }
    versions.namespace_ = targetNamespace;
    auto const keep = [&versions](std::map<Text, std::vector<Deprecation>>& found,
                                  auto& table) {
        for (auto& [name, list] : found) {
            if (!list.empty()) versions.listOf(table, name) = std::move(list);
        }
    };
    for (auto& [type, needs] : typeNeeds) {
        if (!needs.empty()) versions.listOf(versions.typeNeeds_, type) = needs;
    }
    keep(byElement, versions.elements_);
    keep(byType, versions.types_);
    versions.versions_ = this->versions;
    buildProcesses(versions);
    buildContents(versions);
}

// The content models that tell a child's type: each declaration's children, groups and base,
// and the global elements' types.
void SchemaVersions::Builder::buildContents(SchemaVersions& versions) const
{
    for (auto const& [declaration, declared] : children) {
        Content& content = versions.contents_[versions.kept(declaration)];
        for (auto const& [child, what] : declared)
            content.children[versions.kept(child)] = {versions.kept(what.type), what.global};
    }
    for (auto const& [declaration, base] : bases)
        versions.contents_[versions.kept(declaration)].base = versions.kept(base);
    for (auto const& [declaration, referred] : groups) {
        Content& content = versions.contents_[versions.kept(declaration)];
        for (Text const& group : referred) content.groups.push_back(versions.kept(group));
    }
    for (Holder const& holder : holders) {
        if (holder.element)
            versions.globals_[versions.kept(holder.name)] = {versions.kept(holder.type),
                                                            holder.substitutes};
    }
}

// A process's table: the links of its pool's type and of the groups that the type refers to,
// and the uses of its constraints. Processes of the general pool (Product, Combined, ...) take
// any link and have none.
void SchemaVersions::Builder::buildProcesses(SchemaVersions& versions) const
{
    for (auto const& [process, declaration] : processes) {
        if (declaration.pool.empty() || declaration.pool == u"GeneralProcessResLinkPool_")
            continue;
        ProcessTable table;
        std::vector<Text> from{declaration.pool};
        if (auto const found = groups.find(declaration.pool); found != groups.end())
            from.insert(from.end(), found->second.begin(), found->second.end());
        for (Text const& holder : from) {
            auto const found = refs.find(holder);
            if (found == refs.end()) continue;
            for (Text const& link : found->second) {
                if (std::find(table.links.begin(), table.links.end(), link) == table.links.end())
                    table.links.push_back(link);
            }
        }
        table.uses = declaration.uses;
        if (table.links.empty()) continue;
        versions.listOf(versions.processes_, process) = std::move(table);
    }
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

// "namespace <uri> <format>", then a line per entry: "element", "type" or "declaration", the
// element's or the type's name (a declaration's: "<element> <type>"), the kind, the attribute's
// or the child's name, the last version; "version" and a version of JDFJMFVersion; "link", a
// process and a link of its pool; "use", a process, a link, its Usage, ProcessUsage and least
// count; "child", a declaration, a child's name, its type and "ref" or "local"; "base" and
// "group", a declaration and its base or a group that it refers to; "global", an element, its
// type and whether it substitutes ("1", "0"); "needs" and "typeneeds", a declaration ("<element>
// <type>") or a type and a child that its constraints need. Names are XML names and versions digits, so that
// none holds a tab or a line end. A text of another format is none.
constexpr char kFormat[] = "3";

template <typename Line>
void SchemaVersions::saveContents(Line const& line) const
{
    std::map<TextView, Content const*> contents;
    for (auto const& [name, content] : contents_) contents.emplace(name, &content);
    for (auto const& [name, content] : contents) {
        std::map<TextView, Declared> const children(content->children.begin(),
                                                    content->children.end());
        for (auto const& [child, declared] : children) {
            line({"child", utf8(Text(name)), utf8(Text(child)), utf8(Text(declared.type)),
                  declared.global ? "ref" : "local"});
        }
        if (!content->base.empty()) line({"base", utf8(Text(name)), utf8(Text(content->base))});
        for (TextView const group : content->groups)
            line({"group", utf8(Text(name)), utf8(Text(group))});
    }
    std::map<TextView, Global> const globals(globals_.begin(), globals_.end());
    for (auto const& [name, global] : globals)
        line({"global", utf8(Text(name)), utf8(Text(global.type)), global.substitutes ? "1" : "0"});
}

std::string SchemaVersions::saved() const
{
    std::string text = "namespace\t" + utf8(namespace_) + '\t' + kFormat + "\n";
    auto const line = [&text](std::initializer_list<std::string> fields) {
        for (std::string const& field : fields) text += (&field == fields.begin() ? "" : "\t") + field;
        text += '\n';
    };
    auto const save = [&](char const* table, auto const& lists) {
        std::map<Text, std::vector<Deprecation> const*> sorted;
        for (auto const& [name, list] : lists) sorted.emplace(name, &list);
        for (auto const& [name, list] : sorted) {
            for (Deprecation const& d : *list) {
                line({table, utf8(name), std::string(1, kKinds[static_cast<int>(d.kind)]),
                      utf8(d.name), d.lastText});
            }
        }
    };
    save("element", elements_);
    save("type", types_);
    save("declaration", declarations_);
    for (auto const& [table, needs] : {std::pair("needs", &needs_), std::pair("typeneeds", &typeNeeds_)}) {
        std::map<TextView, std::vector<Text>> const sorted(needs->begin(), needs->end());
        for (auto const& [name, children] : sorted) {
            for (Text const& child : children) line({table, utf8(Text(name)), utf8(child)});
        }
    }
    saveContents(line);
    for (Text const& version : versions_) line({"version", utf8(version)});
    std::map<Text, ProcessTable const*> processes;
    for (auto const& [name, table] : processes_) processes.emplace(name, &table);
    for (auto const& [name, table] : processes) {
        for (Text const& link : table->links) line({"link", utf8(name), utf8(link)});
        for (LinkUse const& use : table->uses) {
            line({"use", utf8(name), utf8(use.link), utf8(use.usage), utf8(use.processUsage),
                  std::to_string(use.minimum)});
        }
    }
    return text;
}

namespace {

Text text16(std::string_view field)
{
    return JDF::toUtf16(std::string(field));
}

}  // namespace

// Reads one line of saved() after the first; false when it is no such line.
bool SchemaVersions::restoreLine(std::vector<std::string_view> const& fields)
{
    bool const child = fields[0] == "child" && fields.size() == 5;
    if (child && (fields[4] == "ref" || fields[4] == "local")) {
        contents_[kept(text16(fields[1]))].children[kept(text16(fields[2]))] = {
            kept(text16(fields[3])), fields[4] == "ref"};
        return true;
    }
    if ((fields[0] == "base" || fields[0] == "group") && fields.size() == 3) {
        Content& content = contents_[kept(text16(fields[1]))];
        TextView const named = kept(text16(fields[2]));
        if (fields[0] == "base") content.base = named;
        if (fields[0] == "group") content.groups.push_back(named);
        return true;
    }
    if ((fields[0] == "needs" || fields[0] == "typeneeds") && fields.size() == 3) {
        listOf(fields[0] == "needs" ? needs_ : typeNeeds_, text16(fields[1]))
            .push_back(text16(fields[2]));
        return true;
    }
    if (fields[0] == "global" && fields.size() == 4) {
        globals_[kept(text16(fields[1]))] = {kept(text16(fields[2])), fields[3] == "1"};
        return true;
    }
    if (fields[0] == "version" && fields.size() == 2) {
        versions_.push_back(text16(fields[1]));
        return true;
    }
    if (fields[0] == "link" && fields.size() == 3) {
        listOf(processes_, text16(fields[1])).links.push_back(text16(fields[2]));
        return true;
    }
    if (fields[0] == "use" && fields.size() == 6) {
        listOf(processes_, text16(fields[1]))
            .uses.push_back({text16(fields[2]), text16(fields[3]), text16(fields[4]),
                             fields[5] == "0" ? 0u : 1u});
        return true;
    }
    if (fields.size() != 5 || fields[1].empty() || fields[2].size() != 1) return false;
    char const* const kind = std::strchr(kKinds, fields[2][0]);
    unsigned const last = versionNumber(text16(fields[4]));
    auto* const table = fields[0] == "element"       ? &elements_
                        : fields[0] == "type"        ? &types_
                        : fields[0] == "declaration" ? &declarations_
                                                     : nullptr;
    if (kind == nullptr || *kind == '\0' || last == 0 || table == nullptr) return false;
    listOf(*table, text16(fields[1]))
        .push_back({static_cast<Deprecation::Kind>(kind - kKinds), text16(fields[3]), last,
                    std::string(fields[4])});
    return true;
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
            if (fields.size() != 3 || fields[0] != "namespace" || fields[2] != kFormat)
                return nullptr;
            versions->namespace_ = text16(fields[1]);
            first = false;
        } else if (!versions->restoreLine(fields)) {
            return nullptr;
        }
    }
    if (first) return nullptr;
    return versions;
}

bool SchemaVersions::allowsVersion(TextView version) const
{
    return std::find(versions_.begin(), versions_.end(), version) != versions_.end();
}

ProcessTable const* SchemaVersions::forProcess(TextView process) const
{
    auto const found = processes_.find(process);
    return found == processes_.end() ? nullptr : &found->second;
}

TextView SchemaVersions::kept(Text const& text)
{
    return *texts_.insert(text).first;
}

Typed SchemaVersions::declaration(TextView element, TextView type) const
{
    Text const key = Text(element) + u" " + Text(type);
    auto const found = declarations_.find(key);
    auto const needs = needs_.find(key);
    return {type, found == declarations_.end() ? nullptr : &found->second,
            needs == needs_.end() ? nullptr : &needs->second};
}

std::optional<Typed> SchemaVersions::ofGlobal(TextView element) const
{
    auto const found = globals_.find(element);
    if (found == globals_.end() || found->second.type.empty()) return std::nullopt;
    return declaration(found->first, found->second.type);
}

// Where the content of a type, of the groups it refers to or of its base types declares a child
// (a schema that loads has no cycles of them; the hops bound what the files may hold).
SchemaVersions::Declared const* SchemaVersions::declaredIn(TextView type, TextView element,
                                                           unsigned hops) const
{
    auto const found = contents_.find(type);
    if (found == contents_.end() || hops > kMaxHops) return nullptr;
    Content const& content = found->second;
    if (auto const child = content.children.find(element); child != content.children.end())
        return &child->second;
    for (TextView const group : content.groups) {
        if (Declared const* declared = declaredIn(group, element, hops + 1)) return declared;
    }
    return content.base.empty() ? nullptr : declaredIn(content.base, element, hops + 1);
}

std::optional<Typed> SchemaVersions::rootOf(TextView element) const
{
    return ofGlobal(element);
}

std::optional<Typed> SchemaVersions::childOf(TextView parentType, TextView element) const
{
    Declared const* declared = declaredIn(parentType, element, 0);
    if (declared == nullptr) {
        auto const global = globals_.find(element);
        bool const substitutes = global != globals_.end() && global->second.substitutes;
        return substitutes ? ofGlobal(element) : std::nullopt;
    }
    if (declared->global) return ofGlobal(element);
    if (declared->type.empty()) return std::nullopt;
    return declaration(element, declared->type);
}

Typed SchemaVersions::ofType(TextView type) const
{
    auto const found = contents_.find(type);
    auto const needs = typeNeeds_.find(type);
    return {found == contents_.end() ? TextView() : found->first, forType(type),
            needs == typeNeeds_.end() ? nullptr : &needs->second};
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
