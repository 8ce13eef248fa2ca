// Scheme 236: the FlashFX area between the boot area and the NR reserve
// must exist, and an image ending inside the boot area gives it no blocks.
#include <gtest/gtest.h>

#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/soc/Common.h"

namespace {

using harness::SchemeHarness;

TEST(Fx41MixAreas, BootAreaAndReserveLeavingNoFlashFxAreaAreRefused) {
  for (uint32_t boot : {4091u, 4092u, 5000u}) {
    SCOPED_TRACE(boot);
    SchemeHarness h;
    h.Host().SettingSet("MON: Number of Reserved blocks", 5);
    h.Host().SettingSet("MONFX41_MIX: Monahans blocks", boot);
    const sim::HostRaise r = soc1::RaiseOf([&] { h.Build(236); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_Monahans_FX41_MIX");
    EXPECT_EQ(r.message, "Monahans blocks and reserved blocks leave no FlashFX area");
  }
  // One block of FlashFX area is accepted by the composite.
  SchemeHarness h;
  h.Host().SettingSet("MON: Number of Reserved blocks", 5);
  h.Host().SettingSet("MONFX41_MIX: Monahans blocks", 4090);
  EXPECT_NE(h.Build(236), nullptr);
}

TEST(Fx41MixAreas, ImageEndingInTheBootAreaGivesTheFlashFxAreaNoImage) {
  harness::Geometry g;
  g.imgBlocks = 8;
  SchemeHarness h(g);
  h.Host().SettingSet("MON: Number of Reserved blocks", 5);
  // Scheme 210 is handed no image blocks, not a wrapped count, and refuses
  // an image without room for its reserve.
  const sim::HostRaise r = soc1::RaiseOf([&] { h.Build(236); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.file, "BBMgr_Datalight_v3");
  EXPECT_EQ(r.message, "Image blks fewer than reserved blks");
}

}  // namespace
