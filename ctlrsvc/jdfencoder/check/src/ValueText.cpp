#include "ValueText.h"

#include <algorithm>
#include <vector>

#include <xercesc/util/KVStringPair.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/datatype/ListDatatypeValidator.hpp>
#include <xercesc/validators/datatype/UnionDatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ScanText.h"
#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

// The built-in types that the JDF schema's attribute types come from, in words: one value, and
// the items of a list.
struct Words {
    std::u16string_view key;
    char const* one;
    char const* many;
};

constexpr Words kBuiltIns[] = {
    {u"double", "a number", "numbers"},
    {u"float", "a number", "numbers"},
    {u"decimal", "a number", "numbers"},
    {u"integer", "an integer", "integers"},
    {u"long", "an integer", "integers"},
    {u"int", "an integer", "integers"},
    {u"nonNegativeInteger", "an integer of 0 or more", "integers of 0 or more"},
    {u"positiveInteger", "an integer of 1 or more", "integers of 1 or more"},
    {u"boolean", "true or false", "values true or false"},
    {u"NMTOKEN", "a name (letters, digits, '.', '-', '_', ':'; no blanks)", "names"},
    {u"dateTime", "a date and time (2026-01-31T09:30:00+01:00)", "dates and times"},
    {u"date", "a date (2026-01-31)", "dates"},
    {u"time", "a time of day (09:30:00)", "times of day"},
    {u"duration", "a duration (PT1H30M)", "durations"},
};

bool takes(xml::DatatypeValidator& type, std::u16string const& value)
{
    try {
        type.validate(value.c_str(), nullptr);
        return true;
    } catch (xml::XMLException const&) {
        return false;
    }
}

// The enumeration of a type or of the nearest of its bases that has one; null when none.
xml::RefArrayVectorOf<XMLCh> const* enumerationOf(xml::DatatypeValidator const& type)
{
    for (xml::DatatypeValidator const* at = &type; at != nullptr; at = at->getBaseValidator()) {
        if (at->getType() == xml::DatatypeValidator::List) return nullptr;
        xml::RefArrayVectorOf<XMLCh> const* values = at->getEnumString();
        if (values != nullptr && values->size() > 0) return values;
    }
    return nullptr;
}

// The values of an enumeration, in alphabetical order.
std::vector<std::string> valuesOf(xml::RefArrayVectorOf<XMLCh> const& enumeration)
{
    std::vector<std::string> values;
    for (XMLSize_t v = 0; v < enumeration.size(); ++v)
        values.push_back(utf8(TextView(enumeration.elementAt(v))));
    std::sort(values.begin(), values.end());
    return values;
}

// "a, b or c".
std::string joined(std::vector<std::string> const& alternatives, char const* last)
{
    std::string text;
    for (std::size_t a = 0; a < alternatives.size(); ++a)
        text += (a == 0 ? "" : a + 1 == alternatives.size() ? last : ", ") + alternatives[a];
    return text;
}

// The built-in type that a type restricts, in words; null for others (strings, patterns).
Words const* builtInOf(xml::DatatypeValidator const& type)
{
    for (xml::DatatypeValidator const* at = &type; at != nullptr; at = at->getBaseValidator()) {
        if (TextView(at->getTypeUri()) == TextView(xml::SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
            return JDF::lookup(kBuiltIns, TextView(at->getTypeLocalName()));
    }
    return nullptr;
}

// What a scalar type or a union takes, as alternatives in words ("a number"; for the items of
// a list, many: "numbers"), an enumeration's values each; none when it cannot be put so.
std::vector<std::string> alternativesOf(xml::DatatypeValidator& type, bool many)
{
    if (xml::RefArrayVectorOf<XMLCh> const* values = enumerationOf(type)) return valuesOf(*values);
    if (type.getType() == xml::DatatypeValidator::List) return {};
    if (type.getType() == xml::DatatypeValidator::Union) {
        xml::RefVectorOf<xml::DatatypeValidator>* const members =
            static_cast<xml::UnionDatatypeValidator&>(type).getMemberTypeValidators();
        std::vector<std::string> alternatives;
        for (XMLSize_t m = 0; members != nullptr && m < members->size(); ++m) {
            std::vector<std::string> const member = alternativesOf(*members->elementAt(m), many);
            if (member.empty()) return {};
            alternatives.insert(alternatives.end(), member.begin(), member.end());
        }
        return alternatives;
    }
    Words const* const words = builtInOf(type);
    if (words == nullptr) return {};
    return {many ? words->many : words->one};
}

// What a type takes, in words: "a number", "an integer, -INF or INF", "a list of 2 numbers";
// "" when it cannot be put so.
std::string expectedOf(xml::DatatypeValidator& type)
{
    if (type.getType() != xml::DatatypeValidator::List)
        return joined(alternativesOf(type, false), " or ");
    auto& list = static_cast<xml::ListDatatypeValidator&>(type);
    xml::DatatypeValidator* const item = list.getItemTypeDTV();
    std::vector<std::string> const items =
        item == nullptr ? std::vector<std::string>() : alternativesOf(*item, true);
    if (items.empty()) return std::string();
    xml::RefHashTableOf<xml::KVStringPair>* const facets = list.getFacets();
    xml::KVStringPair const* const length =
        facets == nullptr ? nullptr : facets->get(xml::SchemaSymbols::fgELT_LENGTH);
    std::string const count =
        length == nullptr ? std::string() : utf8(TextView(length->getValue())) + " ";
    return "a list of " + count + joined(items, " or ");
}

// The built-in type that a scalar type restricts (null for lists, unions and types of no base).
xml::DatatypeValidator* builtInValidatorOf(xml::DatatypeValidator& type)
{
    for (xml::DatatypeValidator* at = &type; at != nullptr; at = at->getBaseValidator()) {
        if (at->getType() == xml::DatatypeValidator::List ||
            at->getType() == xml::DatatypeValidator::Union)
            return nullptr;
        if (TextView(at->getTypeUri()) == TextView(xml::SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
            return at;
    }
    return nullptr;
}

}  // namespace

std::string valueMessage(xml::DatatypeValidator& type, TextView attribute, TextView value)
{
    std::u16string const text(value);
    if (takes(type, text)) return std::string();
    std::string const name = utf8(attribute);
    std::string const given = "'" + utf8(value) + "'";
    if (xml::RefArrayVectorOf<XMLCh> const* values = enumerationOf(type))
        return name + ": " + given + " is not one of " + joined(valuesOf(*values), ", ");
    // A value of the built-in type that a facet of its own refuses (a length, a pattern): the
    // words of the built-in type would not say why.
    xml::DatatypeValidator* const builtIn = builtInValidatorOf(type);
    if (builtIn != nullptr && takes(*builtIn, text)) return std::string();
    std::string const expected = expectedOf(type);
    return expected.empty() ? std::string() : name + ": expected " + expected + ", got " + given;
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
