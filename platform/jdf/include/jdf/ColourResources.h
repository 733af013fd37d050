// Typed resources of the interpreting, rendering and colour part of the ticket.
#pragma once

#include "jdf/Element.h"

namespace JDF {

}  // namespace JDF
