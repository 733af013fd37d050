// Typed resources of the job, document and media part of the ticket.
#pragma once

#include "jdf/Element.h"

namespace JDF {

class JDFMedia : public JDFResource {
public:
    JDFMedia() = default;
    JDFMedia(KElement const& element) : JDFResource(element) {}
};

class JDFLayoutElement : public JDFResource {
public:
    JDFLayoutElement() = default;
    JDFLayoutElement(KElement const& element) : JDFResource(element) {}
};

class JDFComponent : public JDFResource {
public:
    JDFComponent() = default;
    JDFComponent(KElement const& element) : JDFResource(element) {}
};

}  // namespace JDF
