// Settings at the far end of their range, through whole jobs: each job ends
// within a bound, with the scheme's refusal or, where the value is usable,
// a passing job, never by running away in time or memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

using namespace nandjob_test;

struct BoundCase {
  const char* name;
  std::vector<std::string> sets;  // --set NAME=VALUE
  // The image's first 32-bit word as the scheme reads it (0: the random
  // image unchanged).
  uint32_t firstWord;
  const char* error;  // the 553 message raised in initialize; null: the job passes
  int seconds = 60;   // the bound; the runaways took minutes (or all memory)
};

void PrintTo(const BoundCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingBound : public NandJob, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SettingBound, JobEndsWithTheRefusalOrPasses) {
  const BoundCase& c = GetParam();
  std::string image = MakeImage(4, 17);
  if (c.firstWord != 0) {
    // The module reads 16-bit words high byte first; the word is little-endian.
    const uint32_t w = c.firstWord;
    const char b[4] = {static_cast<char>(w >> 8), static_cast<char>(w), static_cast<char>(w >> 24),
                       static_cast<char>(w >> 16)};
    image.replace(0, 4, b, 4);
  }
  std::vector<std::string> args{"run",
                                "--image",
                                Write("image.bin", image),
                                "--state",
                                Path("state").string(),
                                "--report",
                                Path("report.json").string(),
                                "--quiet"};
  for (const std::string& s : c.sets) {
    args.push_back("--set");
    args.push_back(s);
  }
  const Outcome o = Run(args, c.seconds);
  ASSERT_NE(o.status, 124) << "the job ran for more than " << c.seconds << " s";
  const json r = Report();
  if (c.error == nullptr) {
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
    for (const json& op : r["operations"]) {
      if (op["name"] == "verify") {
        EXPECT_EQ(op["result"], 0) << "the devices hold the image as mapped";
      }
    }
    return;
  }
  ASSERT_EQ(o.status, 1) << o.err;
  bool raised = false;
  for (const json& e : r["errors"]) {
    raised |= e["code"] == 553 && e["message"] == c.error && e["phase"] == "initialize";
  }
  EXPECT_TRUE(raised) << r["errors"].dump();
  for (const json& op : r["operations"]) {
    if (op["operation"] == true) {
      EXPECT_EQ(op["ran"], false) << op.dump();
    }
  }
  // Nothing was programmed: every device is still erased where the image goes.
  for (int d = 0; d < kDuts; ++d) {
    EXPECT_TRUE(Dump(Path("state").string(), d, 0, 3) == std::string(4 * kBlockBytes, '\xFF')) << "DUT " << d;
  }
}

const char* const kRbaTooLarge = "RBA area exceeds device size.";

// Schemes 99 and 157 with partition 1 as the FS area (Start 0, Size 512: two
// regions, 300 FS blocks), the others unused, and one value replaced. The
// pattern pages carry data in spare word 0, so the data-file mark check is
// lifted.
std::vector<std::string> MtkFs(uint32_t scheme, const std::string& name, const std::string& value) {
  const bool fdm = scheme == 157;
  std::vector<std::string> s{"Bad block handling type=" + std::to_string(scheme),
                             "Check BB Marker In DataFile=0"};
  if (fdm) {
    s.push_back("Version=0");
    s.push_back("Feature set=1");
  }
  for (int n = 1; n <= 16; ++n) {
    const std::string p = "MTK Partition " + std::to_string(n) + " ";
    const bool fs = n == 1;
    const std::vector<std::pair<std::string, std::string>> v{
        {"Start", fs ? "0" : "0xFFFFFFFF"},
        {"Size", fs ? "512" : "0"},
        {"CodeFlag", fs ? "0" : "1"},
        {fdm ? "MRFlag" : "MFlag", fs && !fdm ? "300" : "0"},
        {"Max blocks", fs ? "300" : "0"}};
    for (const auto& kv : v) {
      if (!fdm && kv.first == "Max blocks") continue;
      const std::string key = p + kv.first;
      s.push_back(key + "=" + (key == name ? value : kv.second));
    }
  }
  return s;
}

// Scheme 111 with a sound seven-partition layout and one value replaced.
// The context and table pages carry data in spare word 0, so the data-file
// mark check is lifted.
std::vector<std::string> PocketMory(const std::string& name, const std::string& value) {
  static const uint32_t kLayout[7][3] = {{1, 9, 8},       {10, 13, 1},     {16, 31, 12},     {32, 999, 900},
                                         {1000, 1007, 8}, {1008, 1199, 0}, {1200, 2047, 800}};
  static const char* const kFields[3] = {"Start", "End", "Length"};
  std::vector<std::string> s{"Bad block handling type=111", "Check BB Marker In DataFile=0"};
  for (int n = 0; n < 7; ++n) {
    for (int f = 0; f < 3; ++f) {
      const std::string key = "PocketMory " + std::to_string(n + 1) + " " + kFields[f];
      s.push_back(key + "=" + (key == name ? value : std::to_string(kLayout[n][f])));
    }
    s.push_back("PocketMory " + std::to_string(n + 1) + " Option=0");
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingBound,
    ::testing::Values(
        // Reserved-area schemes: an RBA count larger than the device once
        // sized the bad-block lists before the area check refused it.
        BoundCase{"Gbbm2RbaHuge",
                  {"Bad block handling type=33", "RBA area: Number of blocks=3917097657",
                   "Unlocked area: Start block=10"},
                  0,
                  kRbaTooLarge},
        BoundCase{"Gbbm2RbaLarge",
                  {"Bad block handling type=33", "RBA area: Number of blocks=300000000",
                   "Unlocked area: Start block=10"},
                  0,
                  kRbaTooLarge},
        BoundCase{"Gbbm2UpcbRbaHuge",
                  {"Bad block handling type=28", "RBA area: Number of blocks=3917097657",
                   "Unlocked area: Start block=10"},
                  0,
                  kRbaTooLarge},
        BoundCase{"Gbbm2XsrRbaHuge",
                  {"Bad block handling type=262", "RBA area: Number of blocks=3917097657",
                   "Unlocked area: Start block=10"},
                  0,
                  kRbaTooLarge},
        BoundCase{"Gbbm22PiaRbaLarge",
                  {"Bad block handling type=77", "RBA area: Number of blocks=300000000",
                   "Unlocked area: Start block=10"},
                  0,
                  kRbaTooLarge},
        BoundCase{"AdiXsrRbaHuge",
                  {"Bad block handling type=172", "RBA area: Number of blocks=3917097657",
                   "Unlocked area: Start block=10"},
                  0,
                  kRbaTooLarge},
        // File-system map of the image: a logical block count from the
        // image far past the device is walked only as far as the device.
        BoundCase{"MtkWctFsCountFromImage",
                  {"Bad block handling type=178", "Max Partitions=1",
                   "FileSystem Physical number of Blocks=0xFFFFFFFF"},
                  0x00F00000,
                  nullptr},
        BoundCase{"MtkWctV306FsCountFromImage",
                  {"Bad block handling type=185", "Max Partitions=1",
                   "FileSystem Physical number of Blocks=0xFFFFFFFF"},
                  0x00F00000,
                  nullptr},
        // Paddings between the boot images and the file system are deselected
        // only as far as the device reaches.
        BoundCase{"TiFsStartPastDevice",
                  {"Bad block handling type=141", "TI Partition: FS Image Start Block=0xFFFFFFFF"},
                  0,
                  "Image blks fewer than reserved blks"},
        BoundCase{
            "TiSecondImagePastDevice",
            {"Bad block handling type=141", "TI Partition: 2nd Image Start Block=0xFFFFFFF0",
             "TI Partition: 2nd Image Code Size (blocks)=1", "TI Partition: FS Image Start Block=0xFFFFFFFF"},
            0,
            "Image blks fewer than reserved blks"},
        // A file-system start past the device names no block.
        BoundCase{"IceraFsStartPastDevice",
                  {"Bad block handling type=152", "ICERA: Filesystem Start Block=0xFFFFFFF0"},
                  0,
                  "Filesystem start block error"},
        BoundCase{"Icera4bitFsStartPastDevice",
                  {"Bad block handling type=240", "ICERA: Filesystem Start Block=0xFFFFFFF0"},
                  0,
                  "Filesystem start block error"},
        // Partition walks that a start or length near 2^32 made run far past
        // the device (20 to 50 s each) stop at the device's end.
        BoundCase{"PocketMoryListLengthHuge", PocketMory("PocketMory 7 Length", "0xFFFFFFFF"), 0, nullptr,
                  10},
        BoundCase{"PocketMoryPairsLengthHuge", PocketMory("PocketMory 4 Length", "0xFFFFFFFF"), 0, nullptr,
                  10},
        BoundCase{"PocketMoryListStartHuge", PocketMory("PocketMory 7 Start", "0xFFFFFFFF"), 0, nullptr, 10},
        BoundCase{"PocketMoryContextStartHuge", PocketMory("PocketMory 5 Start", "0xFFFFFFFE"), 0, nullptr,
                  10},
        // A partition count far beyond the partitions given once sized the
        // partition arrays first (all memory, then killed).
        BoundCase{"Qmp21MaxPartitionsHuge",
                  {"Bad block handling type=115", "QMP Max Partitions=0xFFFFFFFF", "QMP Data Offset=0",
                   "QMP Partition 0 Start=0", "QMP Partition 0 End=79", "QMP Partition 0 Length=64"},
                  0,
                  "Missing parameter: QMP Partition 1 Start",
                  10},
        // An FS area, or its FS blocks, far past the device once made the
        // region and FS-block walks run to the settings' values (minutes).
        BoundCase{
            "MtkFsBlocksHuge", MtkFs(99, "MTK Partition 1 MFlag", "0xFFFFFFFF"), 0,
            "FS partition 1 (Start 0, Size 512, 4294967295 FS blocks) reaches past the device's last block "
            "4095.",
            10},
        BoundCase{
            "MtkFsSizeHuge", MtkFs(99, "MTK Partition 1 Size", "0xFFFFFFFF"), 0,
            "FS partition 1 (Start 0, Size 4294967295, 300 FS blocks) reaches past the device's last block "
            "4095.",
            10},
        BoundCase{
            "MtkFdm45FsBlocksHuge", MtkFs(157, "MTK Partition 1 Max blocks", "0xFFFFFFFF"), 0,
            "FS partition 1 (Start 0, Size 512, 4294967295 FS blocks) reaches past the device's last block "
            "4095.",
            10},
        BoundCase{"MtkFsOnTheDevice", MtkFs(99, "", ""), 0, nullptr, 10},
        // A mask size past the page once sized four buffers first (15 s).
        BoundCase{
            "MtkWspBitMaskHuge",
            {"Bad block handling type=148", "Bad Block Table Size=16", "Bit Mask Table Size=3613883448"},
            0,
            "Bit Mask Table Size does not fit the user area or page",
            5}),
    [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

}  // namespace
