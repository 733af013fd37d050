// Typed resources of the layout preparation, imposition and marks part of the ticket.
#pragma once

#include "jdf/Element.h"

namespace JDF {

class JDFLayoutPreparationParams : public JDFResource {
public:
    JDFLayoutPreparationParams() = default;
    JDFLayoutPreparationParams(KElement const& element) : JDFResource(element) {}
};

}  // namespace JDF
