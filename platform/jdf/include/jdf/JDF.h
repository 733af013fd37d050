// The JDF document layer: everything the encoder uses.
#pragma once

#include "jdf/Element.h"
#include "jdf/Exception.h"
#include "jdf/JDFStrings.h"
#include "jdf/JDFTypes.h"
#include "jdf/Node.h"
#include "jdf/WString.h"
#include "jdf/JobResources.h"
#include "jdf/LayoutResources.h"
#include "jdf/ColourResources.h"
#include "jdf/FinishingResources.h"
