// Typed resources of the digital printing and finishing part of the ticket.
#include "jdf/FinishingResources.h"

#include "jdf/JDFStrings.h"

namespace JDF {

void JDFGeneralID::SetIDUsage(WString const& idUsage)
{
    SetAttribute(JDFStrings::atr_IDUsage, idUsage);
}

void JDFGeneralID::SetIDValue(WString const& idValue)
{
    SetAttribute(JDFStrings::atr_IDValue, idValue);
}

void JDFGeneralID::SetSignedIDValue(int idValue)
{
    // WString(int) writes the minus sign itself.
    SetIDValue(idValue > 0 ? WString("+") + WString(idValue) : WString(idValue));
}

void JDFGeneralID::SetDataType(WString const& dataType)
{
    SetAttribute(JDFStrings::atr_DataType, dataType);
}

}  // namespace JDF
