// Typed resources of the interpreting, rendering and colour part of the ticket.
#pragma once

#include "jdf/Element.h"
#include "jdf/JDFTypes.h"

namespace JDF {

class JDFInterpretingParams : public JDFResource {
public:
    JDFInterpretingParams() = default;
    JDFInterpretingParams(KElement const& element) : JDFResource(element) {}

    // Scaling of the page contents: X and Y factors, 1 1 for unscaled.
    void SetScaling(JDFXYPair const& scaling);
};

class JDFObjectResolution : public JDFResource {
public:
    JDFObjectResolution() = default;
    JDFObjectResolution(KElement const& element) : JDFResource(element) {}

    // Resolution in dots per inch, X and Y.
    void SetResolution(JDFXYPair const& resolution);
    // AntiAliasing, an NMTOKEN ("AntiAlias", "None").
    void SetAntiAliasing(WString const& antiAliasing);
};

class JDFRenderingParams : public JDFResource {
public:
    JDFRenderingParams() = default;
    JDFRenderingParams(KElement const& element) : JDFResource(element) {}

    JDFObjectResolution AppendObjectResolution();
};

class JDFTrappingDetails : public JDFResource {
public:
    JDFTrappingDetails() = default;
    JDFTrappingDetails(KElement const& element) : JDFResource(element) {}
};

}  // namespace JDF
