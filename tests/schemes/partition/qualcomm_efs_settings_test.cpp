// EFS schemes: a boot/code area larger than the device's file-system start
// would share blocks with the file-system area.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;

struct Row {
  uint32_t number;
  const char* file;
};
const Row kRows[] = {{9, "BBMgr_QualcommEFS"}, {56, "BBMgr_QualcommEFS"}, {43, "BBMgr_QualcommSkipEFS"}};

void Settings(SchemeHarness& h, uint32_t code, uint32_t dev, uint32_t img) {
  h.Host().SettingSet("EFS: Boot/Code Partition Size", code);
  h.Host().SettingSet("EFS: Device Start block", dev);
  h.Host().SettingSet("EFS: Image Start block", img);
}

TEST(EfsCodeArea, LargerThanTheDeviceFileSystemStartIsRefused) {
  for (const Row& row : kRows) {
    for (uint32_t code : {1024u, 1100u, 5000u}) {
      SCOPED_TRACE(std::to_string(row.number) + " code " + std::to_string(code));
      SchemeHarness h;
      Settings(h, code, 1023, 900);
      try {
        h.Build(row.number);
        ADD_FAILURE() << "no raise";
      } catch (const sim::HostRaise& r) {
        EXPECT_EQ(r.code, 553u);
        EXPECT_EQ(r.file, row.file);
        EXPECT_EQ(r.message, "Device FS start is less than the Boot/Code Partition Size.");
      }
    }
  }
}

// A code area that ends right at the file-system start has no padding: a
// DUT with a bad block below it fails (scheme 56: any bad block), the others
// keep the two areas apart.
TEST(EfsCodeArea, EndingAtTheFileSystemStartHasNoPadding) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.number);
    SchemeHarness h;
    Settings(h, 1023, 1023, 1023);
    ASSERT_NE(h.Build(row.number), nullptr);
    BadBlocks bad;
    bad[0] = {5};
    bad[2] = {2000};
    EXPECT_FALSE(h.PowerUp(bad));
    const uint8_t failed = row.number == 56 ? 0x5 : 0x1;
    EXPECT_EQ(h.FailedDuts(), failed);
    h.CheckLayout(failed);
  }
}

}  // namespace
