// The writing of a document: one element per line, indented, as UTF-8 text.
#include <string>
#include <vector>

#include "DocContext.h"
#include "DomAccess.h"
#include "Operations.h"
#include "jdf/Node.h"

namespace JDF {
namespace detail {

namespace {

class Writer {
public:
    explicit Writer(TextSink& out) : out_(out) {}

    // Writes one element per line, indented by depth; elements with text keep it inline.
    void element(xml::DOMElement const* e, int depth)
    {
        indent(depth);
        XMLCh const* name = startTag(e);
        xml::DOMNode const* first = firstChildOf(e);
        if (first == nullptr) {
            out_.put("/>\n");
            return;
        }
        // Elements one per line; an element with text among its children is written again from
        // its children on, with the text inline (found while writing rather than by reading all
        // the children first).
        std::size_t const children = out_.length();
        bool inlineText = !hasElementChild(e);
        if (!inlineText) {
            out_.put(">\n");
            for (auto const* c = first; c != nullptr; c = nextSiblingOf(c)) {
                if (isElement(c)) {
                    element(static_cast<xml::DOMElement const*>(c), depth + 1);
                } else if (XMLCh const* text = textOf(c); text != nullptr && *text != 0) {
                    inlineText = true;
                    out_.rewind(children);
                    break;
                }
            }
            if (!inlineText) indent(depth);
        }
        if (inlineText) {
            out_.put('>');
            inlineContent(first);
        }
        out_.put("</");
        out_.putUtf8(name, kNoEscapes);
        out_.put(">\n");
    }

private:
    void indent(int depth)
    {
        for (int i = 0; i < depth; ++i) out_.put("  ");
    }

    // "<name attributes", and the name.
    XMLCh const* startTag(xml::DOMElement const* e)
    {
        XMLCh const* name = readElement(e, attributes_);
        out_.put('<');
        out_.putUtf8(name, kNoEscapes);
        for (AttributeText const& a : attributes_) {
            out_.put(' ');
            out_.putUtf8(a.name, kNoEscapes);
            out_.put("=\"");
            out_.putUtf8(a.value, kAttributeEscapes);
            out_.put('"');
        }
        return name;
    }

    // Text content and the elements among it, written inline, exactly.
    void inlineContent(xml::DOMNode const* first)
    {
        for (auto const* c = first; c != nullptr; c = nextSiblingOf(c)) {
            if (isElement(c)) {
                std::string inner;
                TextSink innerSink(inner);
                Writer(innerSink).element(static_cast<xml::DOMElement const*>(c), 0);
                innerSink.flush();
                inner.pop_back();  // no line break inside text content
                out_.put(inner);
            } else if (XMLCh const* text = textOf(c)) {
                out_.putUtf8(text, kTextEscapes);
            }
        }
    }

    TextSink& out_;
    std::vector<AttributeText> attributes_;  // of the element being started
};

}  // namespace
}  // namespace detail

namespace xml = XERCES_CPP_NAMESPACE;

WString XMLDoc::ToString() const
{
    context_->tick();
    context_->serialisedAt = context_->operations;
    context_->failAt = 0;
    static constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string out;
    xml::DOMElement const* root = context_->doc->getDocumentElement();
    detail::guarded([&] {
        // Allocated once, at the bound of its size that building the document kept: a text
        // that grows holds its old and new buffers at once while it is copied, and the pages
        // of the bound that the text does not reach are never touched.
        out.reserve(sizeof declaration - 1 + context_->textBound);
        out += declaration;
        // Its pages are faulted in ahead of the writing, as the document's are.
        struct Following {
            detail::DocumentMemory& memory;
            ~Following() { memory.written(); }
        } following{context_->memory};
        detail::TextSink sink(out, &context_->memory);
        if (root != nullptr) detail::Writer(sink).element(root, 0);
        sink.flush();
    });
    return WString(std::move(out));
}

}  // namespace JDF
