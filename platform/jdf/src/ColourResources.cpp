// Typed resources of the interpreting, rendering and colour part of the ticket.
#include "jdf/ColourResources.h"

#include "jdf/JDFStrings.h"

namespace JDF {

void JDFInterpretingParams::SetScaling(JDFXYPair const& scaling)
{
    SetAttribute(JDFStrings::atr_Scaling, scaling);
}

void JDFObjectResolution::SetResolution(JDFXYPair const& resolution)
{
    SetAttribute(JDFStrings::atr_Resolution, resolution);
}

void JDFObjectResolution::SetAntiAliasing(WString const& antiAliasing)
{
    SetAttribute(JDFStrings::atr_AntiAliasing, antiAliasing);
}

JDFObjectResolution JDFRenderingParams::AppendObjectResolution()
{
    return JDFObjectResolution(AppendElement(JDFStrings::elm_ObjectResolution));
}

}  // namespace JDF
