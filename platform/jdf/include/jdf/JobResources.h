// Typed resources of the job, document and media part of the ticket.
//
// Enumerated attributes take the enumerator of the JDF 1.5 schema's value list, counted from 1
// in the schema's order; 0 removes the attribute and any other value throws JDF::Exception.
#pragma once

#include "jdf/Element.h"

namespace JDF {

class JDFPerson : public JDFResource {
public:
    JDFPerson() = default;
    JDFPerson(KElement const& element) : JDFResource(element) {}

    void SetFamilyName(WString const& familyName);
};

class JDFContact : public JDFResource {
public:
    JDFContact() = default;
    JDFContact(KElement const& element) : JDFResource(element) {}

    // ContactTypes, a list of NMTOKENs ("Owner Delivery").
    void SetContactTypes(vWString const& contactTypes);
    // The first Person child, appended when there is none.
    JDFPerson GetCreatePerson();
};

class JDFCustomerInfo : public JDFResource {
public:
    JDFCustomerInfo() = default;
    JDFCustomerInfo(KElement const& element) : JDFResource(element) {}

    void SetCustomerJobName(WString const& jobName);
    void SetBillingCode(WString const& billingCode);
};

class JDFFileSpec : public JDFResource {
public:
    JDFFileSpec() = default;
    JDFFileSpec(KElement const& element) : JDFResource(element) {}

    void SetURL(WString const& url);
    void SetMimeType(WString const& mimeType);
    void SetMimeTypeVersion(WString const& mimeTypeVersion);
};

class JDFLayoutElement : public JDFResource {
public:
    JDFLayoutElement() = default;
    JDFLayoutElement(KElement const& element) : JDFResource(element) {}

    JDFFileSpec AppendFileSpec();
};

class JDFRunList : public JDFResource {
public:
    JDFRunList() = default;
    JDFRunList(KElement const& element) : JDFResource(element) {}

    // Appends a LayoutElementRef to the layout element (which must have an ID).
    KElement RefLayoutElement(JDFLayoutElement const& layoutElement);
};

class JDFMedia : public JDFResource {
public:
    // MediaType (eMediaType_).
    enum EnumMediaType {
        MediaType_Unknown,
        MediaType_CorrugatedBoard,
        MediaType_Disc,
        MediaType_EndBoard,
        MediaType_EmbossingFoil,
        MediaType_Film,
        MediaType_Foil,
        MediaType_GravureCylinder,
        MediaType_ImagingCylinder,
        MediaType_LaminatingFoil,
        MediaType_MountingTape,
        MediaType_Other,
        MediaType_Paper,
        MediaType_Plate,
        MediaType_Screen,
        MediaType_SelfAdhesive,
        MediaType_Sleeve,
        MediaType_ShrinkFoil,
        MediaType_Textile,
        MediaType_Transparency,
        MediaType_UnknownMedia,  // the schema's own value "Unknown"
        MediaType_Vinyl
    };
    // FrontCoatings (eCoatings_).
    enum EnumCoatings {
        Coatings_Unknown,
        Coatings_None,
        Coatings_Coated,
        Coatings_Glossy,
        Coatings_HighGloss,
        Coatings_InkJet,
        Coatings_Matte,
        Coatings_Polymer,
        Coatings_Silver,
        Coatings_Satin,
        Coatings_Semigloss
    };
    // HoleType (eHoleType1_), the values the encoder names; the others by number.
    enum EnumHoleType {
        HoleType_Unknown = 0,
        HoleType_None = 1,
        HoleType_R2_generic = 4,
        HoleType_R3_generic = 10,
        HoleType_R4_generic = 12,
        HoleType_R5_generic = 17,
        HoleType_Explicit = 35
    };

    JDFMedia() = default;
    JDFMedia(KElement const& element) : JDFResource(element) {}

    // Dimension from centimetres; the attribute itself is in points.
    void SetDimensionCM(JDFXYPair const& dimensionCM);
    // Dimension in points.
    void SetDimension(JDFXYPair const& dimension);
    // Weight in grams per square metre.
    void SetWeight(double weight);
    void SetMediaType(int mediaType);
    void SetMediaTypeDetails(WString const& details);
    // MediaColorNameDetails: the media colour as the site names it, free text.
    void SetMediaColorNameDetails(WString const& colorNameDetails);
    // FrontCoatings: the coating of the front side.
    void SetFrontCoatings(int coatings);
    void SetHoleType(int holeType);
    // HoleCount: the number of holes, for HoleType Explicit.
    void SetHoleCount(int holeCount);
    // MediaSetCount: the number of media in one cycle of the set (as of a set of tabs).
    void SetMediaSetCount(int mediaSetCount);

    // The enumerators that names stand for; 0 for none.
    static int MediaTypeOf(std::string_view name);
    static int CoatingsOf(std::string_view name);
    static int HoleTypeOf(std::string_view name);
};

class JDFComponent : public JDFResource {
public:
    // ComponentType (eComponentType_).
    enum EnumComponentType {
        ComponentType_Unknown,
        ComponentType_Block,
        ComponentType_Other,
        ComponentType_Ribbon,
        ComponentType_Sheet,
        ComponentType_Web,
        ComponentType_FinalProduct,
        ComponentType_PartialProduct,
        ComponentType_Proof
    };

    JDFComponent() = default;
    JDFComponent(KElement const& element) : JDFResource(element) {}

    void SetComponentType(int componentType);
};

}  // namespace JDF
