// Element handles of the JDF document layer.
//
// A handle refers to one element of one document; copying a handle never copies the element.
// A null handle refers to no element (KElement() or KElement(nullptr)); any operation other
// than comparison on a null handle throws JDF::Exception.
//
// Names with a prefix ("vyr:LabelName") and an empty namespace URI are put into the namespace
// that the document declared for that prefix with AddNameSpace; names without a prefix are JDF
// names. Values are plain text; escaping happens when the document is written.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "jdf/Exception.h"
#include "jdf/JDFTypes.h"
#include "jdf/WString.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace JDF {

namespace detail {
struct DocContext;
struct Access;
}

class KElement;
class JDFResource;
class JDFComment;
using vElement = std::vector<KElement>;

class KElement {
public:
    KElement() = default;
    explicit KElement(XERCES_CPP_NAMESPACE::DOMElement* element);

    bool isNull() const { return element_ == nullptr; }
    bool operator==(KElement const& other) const { return element_ == other.element_; }
    bool operator!=(KElement const& other) const { return element_ != other.element_; }

    WString GetNodeName() const;

    void SetAttribute(WString const& name, WString const& value,
                      WString const& nameSpaceURI = WString::emptyStr);
    void SetAttribute(WString const& name, char const* value,
                      WString const& nameSpaceURI = WString::emptyStr)
    {
        SetAttribute(name, WString(value), nameSpaceURI);
    }
    void SetAttribute(WString const& name, wchar_t const* value,
                      WString const& nameSpaceURI = WString::emptyStr)
    {
        SetAttribute(name, WString(value), nameSpaceURI);
    }
    void SetAttribute(WString const& name, int value, WString const& nameSpaceURI = WString::emptyStr);
    void SetAttribute(WString const& name, bool value, WString const& nameSpaceURI = WString::emptyStr);
    void SetAttribute(WString const& name, double value,
                      WString const& nameSpaceURI = WString::emptyStr);
    void SetAttribute(WString const& name, JDFNumList const& value,
                      WString const& nameSpaceURI = WString::emptyStr);
    void SetAttribute(WString const& name, JDFIntegerList const& value,
                      WString const& nameSpaceURI = WString::emptyStr);
    // A list of NMTOKENs, joined by single blanks.
    void SetAttribute(WString const& name, vWString const& value,
                      WString const& nameSpaceURI = WString::emptyStr);

    WString GetAttribute(WString const& name, WString const& nameSpaceURI = WString::emptyStr) const;
    bool HasAttribute(WString const& name, WString const& nameSpaceURI = WString::emptyStr) const;
    void RemoveAttribute(WString const& name, WString const& nameSpaceURI = WString::emptyStr);

    KElement AppendElement(WString const& name, WString const& nameSpaceURI = WString::emptyStr);
    // Appends only while fewer than maxCount children of that name exist; throws otherwise.
    KElement AppendElementN(WString const& name, int maxCount,
                            WString const& nameSpaceURI = WString::emptyStr);
    // The index-th child element of that name, or a null element.
    KElement GetElement(WString const& name, WString const& nameSpaceURI = WString::emptyStr,
                        int index = 0) const;
    // All child elements, or those of one name.
    vElement GetChildElements(WString const& name = WString::emptyStr) const;
    KElement GetParentNode() const;

    // Declares a namespace prefix on this element for the whole document.
    void AddNameSpace(WString const& prefix, WString const& nameSpaceURI);

    void SetText(WString const& text);

    // Removes child elements that have no attributes, no child elements and no text, and with
    // recursive also those that become empty that way. Returns the number removed.
    int EraseEmptyNodes(bool recursive);
    // Removes all attributes, child elements and text of this element.
    void Flush();
    // Removes this element from its parent (or from its document).
    void DeleteNode();

    XERCES_CPP_NAMESPACE::DOMElement* GetDOMElement() const { return element_; }

protected:
    friend struct detail::Access;
    KElement(XERCES_CPP_NAMESPACE::DOMElement* element, detail::DocContext* context)
        : element_(element), context_(element != nullptr ? context : nullptr)
    {
    }

    // The element, or a JDF::Exception for a null handle; counts one library operation.
    XERCES_CPP_NAMESPACE::DOMElement* checked() const;
    detail::DocContext& context() const;
    // Sets an enumerated attribute from an enumerator of a table whose entry 0 is the unset
    // value: 0 removes the attribute, a value outside the table throws.
    void SetEnumAttribute(WString const& name, int value, char const* const* names, int count);
    template <std::size_t N>
    void SetEnumAttribute(WString const& name, int value, char const* const (&names)[N])
    {
        SetEnumAttribute(name, value, names, static_cast<int>(N));
    }
    // The other direction: the enumerator of a name in such a table; 0 when no entry names it.
    template <std::size_t N>
    static int EnumValueOf(std::string_view name, char const* const (&names)[N])
    {
        for (std::size_t value = 1; value < N; ++value) {
            if (name == names[value]) return static_cast<int>(value);
        }
        return 0;
    }

    XERCES_CPP_NAMESPACE::DOMElement* element_ = nullptr;
    detail::DocContext* context_ = nullptr;
};

class JDFElement : public KElement {
public:
    enum EnumOrientation {
        Orientation_Unknown,
        Orientation_Rotate0,
        Orientation_Rotate90,
        Orientation_Rotate180,
        Orientation_Rotate270,
        Orientation_Flip0,
        Orientation_Flip90,
        Orientation_Flip180,
        Orientation_Flip270
    };

    JDFElement() = default;
    JDFElement(KElement const& element) : KElement(element) {}

    // Sets the ID; references to the old ID (links, refs) follow it.
    void SetID(WString const& id);
    WString GetID() const;
    void SetDescriptiveName(WString const& name);
    JDFComment AppendComment();
    // Appends a <Name>Ref element that refers to the target resource by its ID.
    KElement RefElement(JDFResource const& target);
};

class JDFComment : public JDFElement {
public:
    JDFComment() = default;
    JDFComment(KElement const& element) : JDFElement(element) {}
    void SetName(WString const& name);
};

class JDFResource : public JDFElement {
public:
    enum EnumClass {
        Class_Unknown,
        Class_Parameter,
        Class_Intent,
        Class_Consumable,
        Class_Quantity,
        Class_Handling,
        Class_Implementation
    };

    static JDFResource const DefJDFResource;

    JDFResource() = default;
    JDFResource(KElement const& element) : JDFElement(element) {}

    // Name of the links of this resource: its element name followed by "Link".
    WString GetLinkString() const;
    // The links of this resource's node that refer to it.
    vElement GetLinks(WString const& linkName = WString::emptyStr,
                      WString const& nameSpaceURI = WString::emptyStr) const;
    // Appends a GeneralID with IDUsage (and IDValue); returns it.
    KElement appendGeneralID(WString const& idUsage);
    KElement appendGeneralID(WString const& idUsage, WString const& idValue);
    void SetNoOp(bool noOp);
};

class JDFResourceLink : public JDFElement {
public:
    enum EnumUsage { Usage_Unknown, Usage_Input, Usage_Output };

    JDFResourceLink() = default;
    JDFResourceLink(KElement const& element) : JDFElement(element) {}

    void SetCombinedProcessIndex(JDFIntegerList const& indexes);
    void SetAmount(double amount, MapWString const& partition = MapWString::emptyMap);
    // An enumerator of EnumOrientation.
    void SetOrientation(int orientation);
    // The enumerator of EnumOrientation that a name stands for; 0 for none.
    static int OrientationOf(std::string_view name);
};

}  // namespace JDF
