// Typed resources of the digital printing and finishing part of the ticket.
#pragma once

#include "jdf/Element.h"

namespace JDF {

}  // namespace JDF
