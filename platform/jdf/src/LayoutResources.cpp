// Typed resources of the layout preparation: enumerated, numeric and text attributes, and the
// FitPolicy, PageCell and ImageShift elements.
#include <iterator>

#include "jdf/JDFStrings.h"
#include "jdf/LayoutResources.h"

namespace JDF {

namespace {

// Names of the enumerations, index 0 being the unset value; in the schema's order.
char const* const kSidesNames[] = {"",
                                   "OneSidedBackFlipX",
                                   "OneSidedBackFlipY",
                                   "OneSidedFront",
                                   "TwoSidedFlipX",
                                   "TwoSidedFlipY"};
char const* const kRotateNames[] = {"", "Rotate0", "Rotate90", "Rotate180", "Rotate270"};
char const* const kBindingEdgeNames[] = {"", "Left", "Right", "Top", "Bottom", "None"};
char const* const kFinishingOrderNames[] = {"", "FoldGather", "FoldCollect", "Gather",
                                            "GatherFold"};
char const* const kSizePolicyNames[] = {"",          "ClipToMaxPage", "Abort", "FitToPage",
                                        "ReduceToFit", "Tile"};
char const* const kPositionXNames[] = {"", "Left", "Right", "Center", "Spine", "None"};
char const* const kPositionYNames[] = {"", "Bottom", "Top", "Center", "Spine", "None"};

template <std::size_t N>
constexpr int countOf(char const* const (&)[N])
{
    return static_cast<int>(N);
}

}  // namespace

// ---- ImageShift ----

void JDFImageShift::SetPositionX(int positionX)
{
    SetEnumAttribute("PositionX", positionX, kPositionXNames, countOf(kPositionXNames));
}

void JDFImageShift::SetPositionY(int positionY)
{
    SetEnumAttribute("PositionY", positionY, kPositionYNames, countOf(kPositionYNames));
}

void JDFImageShift::SetShiftFront(JDFXYPair const& shift) { SetAttribute("ShiftFront", shift); }

void JDFImageShift::SetShiftBack(JDFXYPair const& shift) { SetAttribute("ShiftBack", shift); }

// ---- PageCell ----

JDFImageShift JDFPageCell::AppendImageShift()
{
    return JDFImageShift(AppendElement(JDFStrings::elm_ImageShift));
}

// ---- FitPolicy ----

void JDFFitPolicy::SetSizePolicy(int sizePolicy)
{
    SetEnumAttribute("SizePolicy", sizePolicy, kSizePolicyNames, countOf(kSizePolicyNames));
}

// ---- LayoutPreparationParams ----

void JDFLayoutPreparationParams::SetSides(int sides)
{
    SetEnumAttribute("Sides", sides, kSidesNames, countOf(kSidesNames));
}

void JDFLayoutPreparationParams::SetRotate(int rotate)
{
    SetEnumAttribute("Rotate", rotate, kRotateNames, countOf(kRotateNames));
}

void JDFLayoutPreparationParams::SetBindingEdge(int bindingEdge)
{
    SetEnumAttribute("BindingEdge", bindingEdge, kBindingEdgeNames, countOf(kBindingEdgeNames));
}

void JDFLayoutPreparationParams::SetFinishingOrder(int finishingOrder)
{
    SetEnumAttribute("FinishingOrder", finishingOrder, kFinishingOrderNames,
                     countOf(kFinishingOrderNames));
}

void JDFLayoutPreparationParams::SetPresentationDirection(WString const& direction)
{
    SetAttribute("PresentationDirection", direction);
}

void JDFLayoutPreparationParams::SetNumberUp(JDFXYPair const& numberUp)
{
    SetAttribute("NumberUp", numberUp);
}

void JDFLayoutPreparationParams::SetStepRepeat(JDFIntegerList const& stepRepeat)
{
    SetAttribute("StepRepeat", stepRepeat);
}

void JDFLayoutPreparationParams::SetFoldCatalog(WString const& foldCatalog)
{
    SetAttribute(JDFStrings::atr_FoldCatalog, foldCatalog);
}

void JDFLayoutPreparationParams::SetPageDistributionScheme(WString const& scheme)
{
    SetAttribute("PageDistributionScheme", scheme);
}

void JDFLayoutPreparationParams::SetPageOrder(WString const& pageOrder)
{
    SetAttribute("PageOrder", pageOrder);
}

JDFFitPolicy JDFLayoutPreparationParams::AppendFitPolicy()
{
    return JDFFitPolicy(AppendElement(JDFStrings::elm_FitPolicy));
}

JDFPageCell JDFLayoutPreparationParams::AppendPageCell()
{
    return JDFPageCell(AppendElement(JDFStrings::elm_PageCell));
}

}  // namespace JDF
