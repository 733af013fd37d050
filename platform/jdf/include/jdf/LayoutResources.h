// Typed resources of the layout preparation, imposition and marks part of the ticket.
//
// Enumerated setters take an enumerator of the class's enumeration (the JDF values in the
// schema's order after the unset value 0): 0 removes the attribute, a value outside the
// enumeration throws JDF::Exception.
#pragma once

#include "jdf/Element.h"
#include "jdf/JDFTypes.h"

namespace JDF {

// ImageShift of a PageCell: where the image sits in the cell and how far it is moved.
class JDFImageShift : public JDFElement {
public:
    enum EnumPositionX {
        PositionX_Unknown,
        PositionX_Left,
        PositionX_Right,
        PositionX_Center,
        PositionX_Spine,
        PositionX_None
    };
    enum EnumPositionY {
        PositionY_Unknown,
        PositionY_Bottom,
        PositionY_Top,
        PositionY_Center,
        PositionY_Spine,
        PositionY_None
    };

    JDFImageShift() = default;
    JDFImageShift(KElement const& element) : JDFElement(element) {}

    void SetPositionX(int positionX);  // an enumerator of EnumPositionX
    void SetPositionY(int positionY);  // an enumerator of EnumPositionY
    // The enumerators that names stand for; 0 for none.
    static int PositionXOf(std::string_view name);
    static int PositionYOf(std::string_view name);
    // Shifts in points.
    void SetShiftFront(JDFXYPair const& shift);
    void SetShiftBack(JDFXYPair const& shift);
};

// PageCell of the layout preparation: the cell that one page is placed in.
class JDFPageCell : public JDFElement {
public:
    JDFPageCell() = default;
    JDFPageCell(KElement const& element) : JDFElement(element) {}

    JDFImageShift AppendImageShift();
};

// FitPolicy: what to do with pages that do not fit their place.
class JDFFitPolicy : public JDFResource {
public:
    enum EnumSizePolicy {
        SizePolicy_Unknown,
        SizePolicy_ClipToMaxPage,
        SizePolicy_Abort,
        SizePolicy_FitToPage,
        SizePolicy_ReduceToFit,
        SizePolicy_Tile
    };

    JDFFitPolicy() = default;
    JDFFitPolicy(KElement const& element) : JDFResource(element) {}

    void SetSizePolicy(int sizePolicy);  // an enumerator of EnumSizePolicy
    // The enumerator that a name stands for; 0 for none.
    static int SizePolicyOf(std::string_view name);
};

class JDFLayoutPreparationParams : public JDFResource {
public:
    enum EnumSides {
        Sides_Unknown,
        Sides_OneSidedBackFlipX,
        Sides_OneSidedBackFlipY,
        Sides_OneSidedFront,
        Sides_TwoSidedFlipX,
        Sides_TwoSidedFlipY
    };
    enum EnumRotate {
        Rotate_Unknown,
        Rotate_Rotate0,
        Rotate_Rotate90,
        Rotate_Rotate180,
        Rotate_Rotate270
    };
    enum EnumBindingEdge {
        BindingEdge_Unknown,
        BindingEdge_Left,
        BindingEdge_Right,
        BindingEdge_Top,
        BindingEdge_Bottom,
        BindingEdge_None
    };
    enum EnumFinishingOrder {
        FinishingOrder_Unknown,
        FinishingOrder_FoldGather,
        FinishingOrder_FoldCollect,
        FinishingOrder_Gather,
        FinishingOrder_GatherFold
    };

    JDFLayoutPreparationParams() = default;
    JDFLayoutPreparationParams(KElement const& element) : JDFResource(element) {}

    void SetSides(int sides);                    // an enumerator of EnumSides
    void SetRotate(int rotate);                  // an enumerator of EnumRotate
    void SetBindingEdge(int bindingEdge);        // an enumerator of EnumBindingEdge
    void SetFinishingOrder(int finishingOrder);  // an enumerator of EnumFinishingOrder
    // The enumerator of EnumBindingEdge that a name stands for; 0 for none.
    static int BindingEdgeOf(std::string_view name);
    // "FoldCatalog" or a permutation of the letters x, y and z, each in either case ("XyZ").
    void SetPresentationDirection(WString const& direction);
    // Columns and rows of pages on the sheet.
    void SetNumberUp(JDFXYPair const& numberUp);
    // Repeats of each page: columns, rows and stack depth.
    void SetStepRepeat(JDFIntegerList const& stepRepeat);
    void SetFoldCatalog(WString const& foldCatalog);
    void SetPageDistributionScheme(WString const& scheme);
    void SetPageOrder(WString const& pageOrder);

    JDFFitPolicy AppendFitPolicy();
    JDFPageCell AppendPageCell();
};

}  // namespace JDF
