// The installed headers: they compile on their own and leave none of their helper macros
// defined in the code that includes them. The check is made when this file compiles.
#include "dustrace/trace.h"
#include "jdfcheck/Check.h"
#include "jdfencoder/IJDFEncoder.h"
#include "jdfin/TicketReader.h"
#include "jdfpackage/Device.h"
#include "jdfpackage/Follow.h"
#include "jdfpackage/Package.h"
#include "jdfpackage/Submit.h"
#include "jdfpreview/Preview.h"
#include "jdfpreview/PreviewModel.h"
#include "persistlib/Resource.h"
#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettings.h"

#include <gtest/gtest.h>

#if defined(JDFENCODER_API) || defined(JDFCHECK_API) || defined(JDFPACKAGE_API) ||                 \
    defined(JDFPREVIEW_API) || defined(JDFIN_API) || defined(TS_RECORDS) || defined(TS_FIELDS_TicketSettings) ||         \
    defined(TS_ENUMS_TICKETSETTINGSI) || defined(TS_ENUMS_RENDEROBJECTS) || defined(TS_STORED_) || \
    defined(TS_ACCESSORS_) || defined(TS_MEMBER_) || defined(TS_DEFINE_ENUM_) ||                   \
    defined(TS_ENUMERATOR_) || defined(TS_MEANING_) || defined(TS_IGNORE_) || defined(TS_UNITS) ||  \
    defined(TS_UNIT_TENTH_MM)
#error "an installed header leaves a helper macro defined"
#endif

TEST(InstalledHeaders, DeclareTheInterfaceWithoutLeavingMacros)
{
    // What a host needs from them is there: the encoder's factory and the persisted limit's place.
    EXPECT_NE(vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create(), nullptr);
    EXPECT_EQ(vyr::ctlrsvc::jdfencoder::kZFoldLimitResource, 169);
    EXPECT_EQ(vyr::ctlrsvc::jdfencoder::kZFoldLimitAttribute, 803);
    // The checking, packaging and preview libraries: one declaration of each, from its library.
    EXPECT_STREQ(vyr::ctlrsvc::jdfcheck::ruleName(vyr::ctlrsvc::jdfcheck::Rule::UniqueId),
                 "unique-id");
    EXPECT_NE(vyr::ctlrsvc::jdfpackage::readDocumentReference("<JDF/>").problem, "");
    EXPECT_EQ(vyr::ctlrsvc::jdfpreview::previewFormatOf("proof.PDF"),
              vyr::ctlrsvc::jdfpreview::PreviewFormat::Pdf);
}
