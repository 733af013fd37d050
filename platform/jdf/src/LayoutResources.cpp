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
// The argument of SetRotate is the position and not the angle: 180 degrees is 3. Rotate0 at 1
// states explicitly that there is no rotation, which the unset entry 0 does not.
char const* const kRotateNames[] = {"", "Rotate0", "Rotate90", "Rotate180", "Rotate270"};
// None, at 5, is a stated choice of no binding edge and is distinct from the unset entry 0.
char const* const kBindingEdgeNames[] = {"", "Left", "Right", "Top", "Bottom", "None"};
char const* const kFinishingOrderNames[] = {"", "FoldGather", "FoldCollect", "Gather",
                                            "GatherFold"};
// The order is not alphabetical and fixes the numbers callers pass to SetSizePolicy: 2 is Abort, 3
// is FitToPage and 5 is Tile.
char const* const kSizePolicyNames[] = {"",          "ClipToMaxPage", "Abort", "FitToPage",
                                        "ReduceToFit", "Tile"};
// The horizontal and vertical tables have the same length but differ at 1 and 2: these are Left
// and Right here, Bottom and Top in kPositionYNames. Entries 3 to 5 agree, so a mix-up of the two
// tables would show only for some values.
char const* const kPositionXNames[] = {"", "Left", "Right", "Center", "Spine", "None"};
char const* const kPositionYNames[] = {"", "Bottom", "Top", "Center", "Spine", "None"};

}  // namespace

// ---- ImageShift ----

void JDFImageShift::SetPositionX(int positionX)
{
    SetEnumAttribute(JDFStrings::atr_PositionX, positionX, kPositionXNames);
}

void JDFImageShift::SetPositionY(int positionY)
{
    SetEnumAttribute(JDFStrings::atr_PositionY, positionY, kPositionYNames);
}

int JDFImageShift::PositionXOf(std::string_view name) { return EnumValueOf(name, kPositionXNames); }

int JDFImageShift::PositionYOf(std::string_view name) { return EnumValueOf(name, kPositionYNames); }

// The pair is written as given, without the centimetre conversion that the media dimension offers,
// so the caller supplies it in the unit of the attribute. Front and back are separate attributes,
// and setting one does not derive the other.
void JDFImageShift::SetShiftFront(JDFXYPair const& shift) { SetAttribute(JDFStrings::atr_ShiftFront, shift); }

void JDFImageShift::SetShiftBack(JDFXYPair const& shift) { SetAttribute(JDFStrings::atr_ShiftBack, shift); }

// ---- PageCell ----

JDFImageShift JDFPageCell::AppendImageShift()
{
    // Appends without looking for an ImageShift that is already there. Keep the returned object to
    // set the positions and shifts on it.
    return JDFImageShift(AppendElement(JDFStrings::elm_ImageShift));
}

// ---- FitPolicy ----

void JDFFitPolicy::SetSizePolicy(int sizePolicy)
{
    SetEnumAttribute(JDFStrings::atr_SizePolicy, sizePolicy, kSizePolicyNames);
}

int JDFFitPolicy::SizePolicyOf(std::string_view name) { return EnumValueOf(name, kSizePolicyNames); }

// ---- LayoutPreparationParams ----

void JDFLayoutPreparationParams::SetSides(int sides)
{
    // Position in kSidesNames: 3 is OneSidedFront, 4 and 5 are the two-sided values.
    SetEnumAttribute(JDFStrings::atr_Sides, sides, kSidesNames);
}

void JDFLayoutPreparationParams::SetRotate(int rotate)
{
    SetEnumAttribute(JDFStrings::atr_Rotate, rotate, kRotateNames);
}

void JDFLayoutPreparationParams::SetBindingEdge(int bindingEdge)
{
    SetEnumAttribute(JDFStrings::atr_BindingEdge, bindingEdge, kBindingEdgeNames);
}

int JDFLayoutPreparationParams::BindingEdgeOf(std::string_view name)
{
    return EnumValueOf(name, kBindingEdgeNames);
}

void JDFLayoutPreparationParams::SetFinishingOrder(int finishingOrder)
{
    SetEnumAttribute(JDFStrings::atr_FinishingOrder, finishingOrder, kFinishingOrderNames);
}

// Unlike the enumerated setters, this one takes text and compares it with no name table, so the
// caller is responsible for the spelling.
void JDFLayoutPreparationParams::SetPresentationDirection(WString const& direction)
{
    SetAttribute(JDFStrings::atr_PresentationDirection, direction);
}

void JDFLayoutPreparationParams::SetNumberUp(JDFXYPair const& numberUp)
{
    SetAttribute(JDFStrings::atr_NumberUp, numberUp);
}

void JDFLayoutPreparationParams::SetStepRepeat(JDFIntegerList const& stepRepeat)
{
    SetAttribute(JDFStrings::atr_StepRepeat, stepRepeat);
}

void JDFLayoutPreparationParams::SetFoldCatalog(WString const& foldCatalog)
{
    SetAttribute(JDFStrings::atr_FoldCatalog, foldCatalog);
}

void JDFLayoutPreparationParams::SetPageDistributionScheme(WString const& scheme)
{
    SetAttribute(JDFStrings::atr_PageDistributionScheme, scheme);
}

void JDFLayoutPreparationParams::SetPageOrder(WString const& pageOrder)
{
    SetAttribute(JDFStrings::atr_PageOrder, pageOrder);
}

// The policy starts without a SizePolicy from this method. The caller sets it on the returned
// object, and a second call appends again instead of returning the first element.
JDFFitPolicy JDFLayoutPreparationParams::AppendFitPolicy()
{
    return JDFFitPolicy(AppendElement(JDFStrings::elm_FitPolicy));
}

JDFPageCell JDFLayoutPreparationParams::AppendPageCell()
{
    return JDFPageCell(AppendElement(JDFStrings::elm_PageCell));
}

}  // namespace JDF
