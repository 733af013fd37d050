// Typed resources of the digital printing and finishing part of the ticket.
#pragma once

#include "jdf/Element.h"

namespace JDF {

// GeneralID: a name-value pair for a setting that JDF has no attribute of its own for.
class JDFGeneralID : public JDFElement {
public:
    JDFGeneralID() = default;
    JDFGeneralID(KElement const& element) : JDFElement(element) {}

    void SetIDUsage(WString const& idUsage);
    void SetIDValue(WString const& idValue);
    // IDValue as a signed whole number: "+" before a value above 0, none for 0, "-" below 0.
    void SetSignedIDValue(int idValue);
    // DataType of the IDValue, an XML Schema type name such as "boolean".
    void SetDataType(WString const& dataType);
};

}  // namespace JDF
