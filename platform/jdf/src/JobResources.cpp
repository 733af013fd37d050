// Typed resources of the job, document and media part of the ticket.
#include <iterator>

#include "jdf/JDFStrings.h"
#include "jdf/JobResources.h"

namespace JDF {

namespace {

// Value lists of the JDF 1.5 schema, in its order; entry 0 is the unset value.
char const* const kMediaTypeNames[] = {
    "",             "CorrugatedBoard", "Disc",       "EndBoard",        "EmbossingFoil",
    "Film",         "Foil",            "GravureCylinder", "ImagingCylinder", "LaminatingFoil",
    "MountingTape", "Other",           "Paper",      "Plate",           "Screen",
    "SelfAdhesive", "Sleeve",          "ShrinkFoil", "Textile",         "Transparency",
    "Unknown",      "Vinyl"};

// None is entry 1 and an explicit value, so it differs from the unset entry 0.
char const* const kCoatingsNames[] = {"",      "None",    "Coated", "Glossy", "HighGloss", "InkJet",
                                      "Matte", "Polymer", "Silver", "Satin",  "Semigloss"};

// The position in the table is the number callers pass to SetHoleType, so a name inserted or moved
// here changes the meaning of the numbers after it. For example, 6 is R2m-ISO and the last entry,
// 35, is Explicit.
char const* const kHoleTypeNames[] = {
    "",                "None",           "S1-generic",      "S-generic",      "R2-generic",
    "R2m-DIN",         "R2m-ISO",        "R2m-MIB",         "R2i-US-a",       "R2i-US-b",
    "R3-generic",      "R3i-US",         "R4-generic",      "R4m-DIN-A4",     "R4m-DIN-A5",
    "R4m-swedish",     "R4i-US",         "R5-generic",      "R5i-US-a",       "R5i-US-b",
    "R5i-US-c",        "R6-generic",     "R6m-4h2s",        "R6m-DIN-A5",     "R7-generic",
    "R7i-US-a",        "R7i-US-b",       "R7i-US-c",        "R11m-7h4s",      "P16_9i-rect-0t",
    "P12m-rect-0t",    "W2_1i-round-0t", "W2_1i-square-0t", "W3_1i-square-0t", "C9.5m-round-0t",
    "Explicit"};

// Callers of SetComponentType pass positions in this table: 4 is Sheet and 6 is FinalProduct.
char const* const kComponentTypeNames[] = {
    "", "Block", "Other", "Ribbon", "Sheet", "Web", "FinalProduct", "PartialProduct", "Proof"};

// 72 points to the inch of 2.54 centimetres.
constexpr double kPointsPerInch = 72.0;
constexpr double kCentimetresPerInch = 2.54;

// A width of 21 cm gives 21 * 72 / 2.54, about 595.28 points, and 29.7 cm gives about 841.89. The
// result is not rounded.
double centimetresToPoints(double centimetres)
{
    return centimetres * kPointsPerInch / kCentimetresPerInch;
}

}  // namespace

// ---- contact and customer ----

void JDFPerson::SetFamilyName(WString const& familyName)
{
    SetAttribute(JDFStrings::atr_FamilyName, familyName);
}

// Takes the whole list and hands it over as one attribute value, so a contact with several types
// needs a single call that names them all.
void JDFContact::SetContactTypes(vWString const& contactTypes)
{
    SetAttribute(JDFStrings::atr_ContactTypes, contactTypes);
}

// Looks for a Person child first and appends one only if there is none, so repeated calls work on
// the same Person. The returned object wraps that element, and names set through it belong to this
// contact.
JDFPerson JDFContact::GetCreatePerson()
{
    KElement person = GetElement(JDFStrings::elm_Person);
    return JDFPerson(person.isNull() ? AppendElement(JDFStrings::elm_Person) : person);
}

void JDFCustomerInfo::SetCustomerJobName(WString const& jobName)
{
    SetAttribute(JDFStrings::atr_CustomerJobName, jobName);
}

void JDFCustomerInfo::SetBillingCode(WString const& billingCode)
{
    SetAttribute(JDFStrings::atr_BillingCode, billingCode);
}

// ---- document ----

void JDFFileSpec::SetURL(WString const& url) { SetAttribute(JDFStrings::atr_URL, url); }

void JDFFileSpec::SetMimeType(WString const& mimeType)
{
    SetAttribute(JDFStrings::atr_MimeType, mimeType);
}

void JDFFileSpec::SetMimeTypeVersion(WString const& mimeTypeVersion)
{
    SetAttribute(JDFStrings::atr_MimeTypeVersion, mimeTypeVersion);
}

JDFFileSpec JDFLayoutElement::AppendFileSpec()
{
    return JDFFileSpec(AppendElement(JDFStrings::elm_FileSpec));
}

// Refers to the layout element through RefElement instead of appending a child. The result is
// therefore a plain KElement and not a JDFLayoutElement.
KElement JDFRunList::RefLayoutElement(JDFLayoutElement const& layoutElement)
{
    return RefElement(layoutElement);
}

// ---- media ----

void JDFMedia::SetDimensionCM(JDFXYPair const& dimensionCM)
{
    // Checked before the conversion because the coordinates of an invalid pair must not enter the
    // arithmetic. The exception leaves the media unchanged.
    if (!dimensionCM.IsValid()) throw Exception(WString("Dimension: not an XY pair"));
    // The attribute is written in SetDimension alone, so both setters store points. An A4 sheet
    // given as 21 by 29.7 arrives there as about 595.28 by 841.89.
    SetDimension(JDFXYPair(centimetresToPoints(dimensionCM.GetX()),
                           centimetresToPoints(dimensionCM.GetY())));
}

// Expects points, the unit SetDimensionCM converts to. An invalid pair throws before the attribute
// is touched.
void JDFMedia::SetDimension(JDFXYPair const& dimension)
{
    if (!dimension.IsValid()) throw Exception(WString("Dimension: not an XY pair"));
    SetAttribute(JDFStrings::atr_Dimension, dimension);
}

void JDFMedia::SetWeight(double weight) { SetAttribute(JDFStrings::atr_Weight, weight); }

// The argument is a position in kMediaTypeNames: 12 selects Paper and 13 selects Plate.
void JDFMedia::SetMediaType(int mediaType)
{
    SetEnumAttribute(JDFStrings::atr_MediaType, mediaType, kMediaTypeNames);
}

int JDFMedia::MediaTypeOf(std::string_view name) { return EnumValueOf(name, kMediaTypeNames); }

void JDFMedia::SetMediaTypeDetails(WString const& details)
{
    SetAttribute(JDFStrings::atr_MediaTypeDetails, details);
}

void JDFMedia::SetMediaColorNameDetails(WString const& colorNameDetails)
{
    SetAttribute(JDFStrings::atr_MediaColorNameDetails, colorNameDetails);
}

// Position in kCoatingsNames, for instance 4 for HighGloss. Pass 1, None, to state that the front
// is uncoated; 0 means that nothing is said about it.
void JDFMedia::SetFrontCoatings(int coatings)
{
    SetEnumAttribute(JDFStrings::atr_FrontCoatings, coatings, kCoatingsNames);
}

int JDFMedia::CoatingsOf(std::string_view name) { return EnumValueOf(name, kCoatingsNames); }

void JDFMedia::SetHoleType(int holeType)
{
    SetEnumAttribute(JDFStrings::atr_HoleType, holeType, kHoleTypeNames);
}

int JDFMedia::HoleTypeOf(std::string_view name) { return EnumValueOf(name, kHoleTypeNames); }

void JDFMedia::SetHoleCount(int holeCount) { SetAttribute(JDFStrings::atr_HoleCount, holeCount); }

void JDFMedia::SetMediaSetCount(int mediaSetCount)
{
    SetAttribute(JDFStrings::atr_MediaSetCount, mediaSetCount);
}

// ---- components ----

void JDFComponent::SetComponentType(int componentType)
{
    SetEnumAttribute(JDFStrings::atr_ComponentType, componentType, kComponentTypeNames);
}

}  // namespace JDF
