// Per-document state of the JDF document layer. Private to the layer.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "DocumentMemory.h"
#include "Text.h"
#include "jdf/Exception.h"

namespace JDF {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// Elements holding an rRef, by the ID they refer to. The layer's own resource IDs ("r" and a
// number below the next one it gives) index a vector by their number: resources are made in
// order, so the holders of a large job's IDs are added side by side rather than all over a hash
// table. An ID with more than one holder keeps the others in a small map; other IDs are hashed.
class References {
public:
    // nextNumber: the number of the next resource ID that the layer gives.
    void add(std::string const& id, xml::DOMElement* holder, unsigned long nextNumber);
    // The holders of an ID (an element may be there more than once).
    std::vector<xml::DOMElement*> holders(std::string const& id) const;
    // The holders of an ID, which it then has none of.
    std::vector<xml::DOMElement*> take(std::string const& id);

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The number of one of the layer's IDs below nextNumber, else kNone.
    std::size_t numberOf(std::string const& id) const;
    std::vector<xml::DOMElement*> first_;  // by number, null for none
    std::unordered_map<std::size_t, std::vector<xml::DOMElement*>> more_;
    std::unordered_multimap<std::string, xml::DOMElement*> others_;
    std::size_t bound_ = 0;  // the largest nextNumber yet
};

struct DocContext {
    DocumentMemory memory;  // outlives the document, which is released before it
    xml::DOMDocument* doc = nullptr;
    XString jdfNamespace;
    // The JDF namespace as the document's string pool holds it, once pooled.
    XMLCh const* pooledJdfNamespace = nullptr;
    // Declared prefixes and their namespace URIs, in declaration order (a handful at most).
    std::vector<std::pair<std::string, XString>> prefixes;
    unsigned long nextResourceId = 1;
    unsigned long nextNodeId = 1;
    // Elements holding an rRef, so that SetID can move them along and links are found by it.
    References references;
    // The resource pool and resource link pool of the node that resources were last added to.
    struct Pools {
        xml::DOMElement* node = nullptr;
        xml::DOMElement* resources = nullptr;
        xml::DOMElement* links = nullptr;
    };
    Pools pools;
    // Fault injection (tests): the operation at which to throw, 0 for never.
    long long operations = 0;
    long long failAt = 0;
    // Operations up to and including serialisation; no fault is injected after it, so that a
    // document that has been written is never reported as failed.
    long long serialisedAt = 0;
    // A bound of the size of the written document, in bytes, kept as it is built: a UTF-16
    // unit of a name is at most 3 bytes of UTF-8, one of a value or text at most 6 (&quot;),
    // an element at most its indentation twice, its name twice and "<></>\n\n". Removing
    // elements and attributes leaves it as it is (a bound still).
    std::size_t textBound = 0;
    void boundElement(int depth, std::size_t nameUnits)
    {
        textBound += 4 * static_cast<std::size_t>(depth) + 6 * nameUnits + 7;
    }
    void boundAttribute(std::size_t nameUnits, std::size_t valueUnits)
    {
        textBound += 4 + 3 * nameUnits + 6 * valueUnits;
    }

    // Scratch buffers for conversions.
    XString name;
    XString value;

    // Counts one library operation; throws when the test switch asks for it.
    void tick()
    {
        if (++operations == failAt) {
            throw Exception(WString("injected failure at library operation " +
                                    std::to_string(operations)));
        }
    }

    // The namespace URI of a qualified name with an empty URI: the JDF namespace without a
    // prefix, the declared one with a prefix.
    XMLCh const* namespaceOf(std::string const& qualifiedName, std::string const& givenUri);
    XString givenUri;  // storage for a URI given explicitly

    // A qualified name as the document takes it: its UTF-16 text, the namespace URI that its
    // prefix or the given URI gives (null for none) and whether it is plain (a valid name
    // without a prefix, other than xmlns: a name that the DOM's fast paths may take without
    // further checks).
    struct Name {
        XString text;
        XMLCh const* uri = nullptr;
        std::size_t localStart = 0;  // where the local name starts in text (after a prefix)
        bool plain = false;
        // The text as the document's string pool holds it, once pooled (plain names).
        mutable XMLCh const* pooled = nullptr;
    };
    // The name for a qualified name and a given namespace URI. Names without a given URI are
    // kept, one each, until a prefix is declared (which may change their namespace); a name
    // with one is made afresh into scratchName.
    Name const& nameOf(std::string const& qualifiedName, std::string const& givenUri);
    std::unordered_map<std::string, Name> names;
    Name scratchName;

    // Context of the document an element belongs to (null for a null element and for an
    // element of a document that this layer did not make).
    static DocContext* of(xml::DOMElement* element);
    // Registers the document with this context, and removes it again before it is released.
    void attach();
    void detach();
};

}  // namespace detail
}  // namespace JDF
