// The installed headers: they compile on their own and leave none of their helper macros
// defined in the code that includes them. The check is made when this file compiles.
#include "dustrace/trace.h"
#include "jdfencoder/IJDFEncoder.h"
#include "persistlib/Resource.h"
#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettings.h"

#include <gtest/gtest.h>

#if defined(JDFENCODER_API) || defined(TS_RECORDS) || defined(TS_FIELDS_TicketSettings) ||       \
    defined(TS_ENUMS_TICKETSETTINGSI) || defined(TS_ENUMS_RENDEROBJECTS) || defined(TS_STORED_) || \
    defined(TS_ACCESSORS_) || defined(TS_MEMBER_) || defined(TS_DEFINE_ENUM_) ||                   \
    defined(TS_ENUMERATOR_) || defined(TS_IGNORE_)
#error "an installed header leaves a helper macro defined"
#endif

TEST(InstalledHeaders, DeclareTheInterfaceWithoutLeavingMacros)
{
    // What a host needs from them is there: the encoder's factory and the persisted limit's place.
    EXPECT_NE(vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create(), nullptr);
    EXPECT_EQ(vyr::ctlrsvc::jdfencoder::kZFoldLimitResource, 169);
    EXPECT_EQ(vyr::ctlrsvc::jdfencoder::kZFoldLimitAttribute, 803);
}
