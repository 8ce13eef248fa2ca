// Whole jobs through nandjob with an image shorter than the device: the host
// hands the module the whole image area, the bytes past the file reading
// erased. Every scheme that keeps structures past the image (control, cursor
// and map blocks, tables, headers) writes them on every socket, the job
// stays a short one (no padding page is programmed), and each socket's dump
// holds the structures and the image.
//
// Also: image data past the blocks a scheme programs fail the job with the
// block named and count for nothing; an all-erased tail there is accepted.
// Image data in blocks the scheme deselects on purpose pass with a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/nandjob/NandJobTest.h"
#include "tests/schemes/SchemeJobDir.h"

namespace {

namespace fs = std::filesystem;
using nandjob_test::Slurp;
using nlohmann::json;

constexpr size_t kMainBytes = 2048;
constexpr size_t kPageBytes = 2112;
constexpr size_t kPagesPerBlock = 64;
constexpr size_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr size_t kImageBlocks = 8;
// Program device time of a job that programs the whole device is some
// 450 s; a short job with its structures stays far below.
constexpr double kShortJobProgramSeconds = 40;

using scheme_jobs::Settings;
using Blocks = std::vector<size_t>;

// Bytes a structure block holds on every socket: {block, page offset, text}.
struct Mark {
  size_t block;
  size_t offset;
  std::string text;
};

struct ShortCase {
  const char* name;
  unsigned scheme;
  Settings settings;
  Blocks written;  // blocks past the image that hold data on every socket
  std::vector<Mark> marks = {};
};

void PrintTo(const ShortCase& c, std::ostream* os) {
  *os << c.name;
}

Settings Gbbm2() {
  return {{"RBA area: Start block", "4000"}, {"RBA area: Number of blocks", "96"},
          {"UBA area: Start block", "0"},    {"Unlocked area: Start block", "512"},
          {"OS: Start block", "7"},          {"OS: Number of blocks", "9"}};
}

Settings Gbbm22() {
  return {{"RBA area: Start block", "4000"},
          {"RBA area: Number of blocks", "96"},
          {"UBA area: Start block", "0"},
          {"Unlocked area: Start block", "512"},
          {"NumOfPartEntry", "1"},
          {"Partition 1 ID", "1"},
          {"Partition 1 Attribute", "0"},
          {"Partition 1 Start", "0"},
          {"Partition 1 Length", "512"},
          {"EPIAID", "17"},
          {"EPIASize", "34"}};
}

Settings PartitionList() {
  return {{"RBA area: Start block", "4000"},
          {"RBA area: Number of blocks", "96"},
          {"UBA area: Start block", "0"},
          {"Unlocked area: Start block", "512"},
          {"Partition 1 ID", "1"},
          {"Partition 1 Attribute", "0"},
          {"Partition 1 Start", "0"},
          {"Partition 1 Length", "512"},
          {"Partition Table Format start size", "0"}};
}

Settings With(Settings s, const Settings& more) {
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

const ShortCase kCases[] = {
    {"Gbbm2", 33, Gbbm2(), {4000, 4095}},
    {"Gbbm2Upcb", 28, With(Gbbm2(), {{"LPCB location in image file", "0"}}), {4000, 4001, 4095}},
    {"Gbbm22", 95, Gbbm22(), {4002, 4095}},
    {"Gbbm22Amax", 112, Gbbm22(), {4002, 4095}},
    {"Gbbm22Pia", 77, PartitionList(), {4002, 4095}},
    {"Gbbm2Xsr", 262, PartitionList(), {4000, 4095}},
    {"AdiXsr",
     172,
     {{"RBA area: Start block", "4000"},
      {"RBA area: Number of blocks", "96"},
      {"Unlocked area: Start block", "512"},
      {"BootCode SizeBlock", "2"},
      {"Partition Table Format start size", "0"}},
     {4002, 4095}},
    // Its table (logical block 1976) on block 0.
    {"RbaLge25", 275, {}, {0}},
    {"MbbsBch4Table",
     249,
     {{"ALG_MBBS: Partition 0 Start", "0"},
      {"ALG_MBBS: Partition 0 Length", "6"},
      {"ALG_MBBS: Partition 0 Size", "6"},
      {"ALG_MBBS: Partition 1 Start", "6"},
      {"ALG_MBBS: Partition 1 Length", "100"},
      {"ALG_MBBS: Partition 1 Size", "200"}},
     {4094, 4095}},
    {"DatalightV41", 210, {}, {4094, 4095}},
    {"DatalightTera", 208, {{"Check BB Marker In DataFile", "0"}}, {4094}},
    {"TdHiffs", 214, {}, {4014, 4015}},
    {"TiXloaderFfx3", 141, {}, {4094, 4095}},
    // The two table blocks, which the scheme leaves to their own numbers.
    {"Imx51TwoKTable",
     197,
     {{"SMP Partition Number", "1"},
      {"SMP Partition 1 Start", "0"},
      {"SMP Partition 1 End", "2097151"},
      {"SMP Partition 1 Length", "1048576"}},
     {4094, 4095},
     {{4094, 512, "1tbB"}, {4095, 512, "Bbt0"}}},
};

// Random data in whole pages; the first eight spare words, where the mark
// tables look, stay FFFFh.
std::string MakeImage(size_t blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string img(blocks * kBlockBytes, '\0');
  for (char& c : img) c = static_cast<char>(rng());
  for (size_t p = 0; p < blocks * kPagesPerBlock; ++p)
    img.replace(p * kPageBytes + kMainBytes, 16, 16, '\xFF');
  return img;
}

bool Erased(const std::string& dump, size_t at, size_t n) {
  return std::all_of(dump.begin() + static_cast<std::ptrdiff_t>(at),
                     dump.begin() + static_cast<std::ptrdiff_t>(at + n), [](char c) { return c == '\xFF'; });
}

class ShortJob : public scheme_jobs::SchemeJobDir {
 protected:
  int RunJob(unsigned scheme, const Settings& settings, const std::string& image, std::string* out) const {
    return Run({"run", "--image", Write("image.bin", image), "--settings", SettingsFile(scheme, settings),
                "--state", State(), "--report", Report()},
               out);
  }

  json ReadReport() const { return json::parse(Slurp(Report())); }
};

class ShortImageJobs : public ShortJob, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortImageJobs, StructuresPastTheImageAreWrittenOnEverySocket) {
  const ShortCase& c = GetParam();
  const std::string image = MakeImage(kImageBlocks, 0x5407 + c.scheme);
  std::string out;
  ASSERT_EQ(RunJob(c.scheme, c.settings, image, &out), 0) << out;

  const json r = ReadReport();
  EXPECT_TRUE(r["socket_failures"].empty()) << r["socket_failures"].dump();
  // The image is random data: every image block the scheme leaves out is
  // reported, and only the others count as programmed (172 programs its two
  // boot blocks and leaves the image up to its unlocked area out).
  const size_t leftOut = r["image_blocks_not_programmed"]["count"];
  EXPECT_EQ(leftOut, c.scheme == 172 ? 6u : 0u);
  EXPECT_EQ(r["totals"]["bytes_programmed_per_socket"], image.size() - leftOut * kBlockBytes);
  for (const json& op : r["operations"]) {
    if (op["name"] == "program") {
      EXPECT_LT(op["device_time_ns"].get<double>() / 1e9, kShortJobProgramSeconds) << "a full-device job";
    }
  }

  const size_t first = c.written.front(), last = c.written.back();
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::string dump = Dump(d, first, last);
    ASSERT_EQ(dump.size(), (last - first + 1) * kBlockBytes);
    for (size_t b : c.written)
      EXPECT_FALSE(Erased(dump, (b - first) * kBlockBytes, kBlockBytes)) << "block " << b << " left erased";
    for (const Mark& m : c.marks)
      EXPECT_EQ(dump.substr((m.block - first) * kBlockBytes + m.offset, m.text.size()), m.text)
          << "block " << m.block;
    // Between the image and the structures the device stays erased.
    const std::string middle = Dump(d, 1000, 1000);
    EXPECT_TRUE(Erased(middle, 0, kBlockBytes)) << "block 1000 written";
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ShortImageJobs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShortCase>& i) { return i.param.name; });

// Scheme 1 with "BB: max allowed" 4090 programs 6 logical blocks: image
// blocks 6 and 7 with data fail the job at program, before anything is
// written, with the first such block and the scheme's limit named; with
// those two blocks erased the job passes and counts the 6 blocks written.
struct TailCase {
  const char* name;
  bool tailErased;
};

void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name;
}

class ImageTail : public ShortJob, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ImageTail, DataPastTheSchemesBlocksFailTheJob) {
  constexpr size_t kProgrammed = 6;
  std::string image = MakeImage(kImageBlocks, 0x7A11);
  if (GetParam().tailErased)
    image.replace(kProgrammed * kBlockBytes, std::string::npos, 2 * kBlockBytes, '\xFF');
  std::string out;
  const int status = RunJob(1, {{"BB: max allowed", "4090"}}, image, &out);
  const json r = ReadReport();

  if (!GetParam().tailErased) {
    ASSERT_EQ(status, 1) << out;
    ASSERT_EQ(r["errors"].size(), 1u) << r["errors"].dump();
    const json& e = r["errors"][0];
    EXPECT_EQ(e["code"], 41);
    EXPECT_EQ(e["phase"], "program");
    const std::string msg = e["message"].get<std::string>();
    EXPECT_EQ(msg.rfind("User data image size exceeds maximum available size", 0), 0u) << msg;
    EXPECT_NE(msg.find("image block 6 holds data"), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::to_string(kProgrammed * kBlockBytes) + " bytes max"), std::string::npos) << msg;
    EXPECT_NE(out.find("image block 6"), std::string::npos) << out;
    EXPECT_EQ(r["totals"]["bytes_programmed_per_socket"], 0);
  } else {
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(r["totals"]["bytes_programmed_per_socket"], kProgrammed * kBlockBytes);
  }
  for (int d = 0; d < 4; ++d) {
    const std::string dump = Dump(d, 0, kImageBlocks - 1);
    for (size_t b = 0; b < kImageBlocks; ++b) {
      const bool holds = GetParam().tailErased && b < kProgrammed;
      if (holds)
        EXPECT_EQ(dump.compare(b * kBlockBytes, kBlockBytes, image, b * kBlockBytes, kBlockBytes), 0)
            << "DUT " << d << " block " << b;
      else
        EXPECT_TRUE(Erased(dump, b * kBlockBytes, kBlockBytes)) << "DUT " << d << " block " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scheme1, ImageTail,
                         ::testing::Values(TailCase{"DataInTail", false}, TailCase{"ErasedTail", true}),
                         [](const ::testing::TestParamInfo<TailCase>& i) { return i.param.name; });

// Image blocks the scheme deselects on purpose (here the gap between a
// partition's Length and its span) are not programmed and the job passes;
// when they hold data the job says so in one warning line and in the
// report, and every socket's dump shows them erased.
struct GapCase {
  const char* name;
  unsigned scheme;
  Settings settings;
  bool gapErased;  // image blocks 4 and 5 all FFh
  Blocks warned;   // image blocks the warning names
};

void PrintTo(const GapCase& c, std::ostream* os) {
  *os << c.name;
}

Settings MbbsGap() {
  return {{"ALG_MBBS: Partition 0 Start", "0"},       {"ALG_MBBS: Partition 0 Length", "4"},
          {"ALG_MBBS: Partition 0 Size", "6"},        {"ALG_MBBS: Partition 1 Start", "6"},
          {"ALG_MBBS: Partition 1 Length", "100"},    {"ALG_MBBS: Partition 1 Size", "200"},
          {"MBBS BCH4: Blocks Group for U-Boot", "2"}};
}

class DeselectedImage : public ShortJob, public ::testing::WithParamInterface<GapCase> {};

TEST_P(DeselectedImage, DataTheSchemeLeavesOutIsReported) {
  const GapCase& c = GetParam();
  std::string image = MakeImage(kImageBlocks, 0x6A90 + c.scheme);
  if (c.gapErased) image.replace(4 * kBlockBytes, 2 * kBlockBytes, 2 * kBlockBytes, '\xFF');
  std::string out;
  ASSERT_EQ(RunJob(c.scheme, c.settings, image, &out), 0) << out;

  const json r = ReadReport();
  const json& w = r["image_blocks_not_programmed"];
  EXPECT_EQ(w["count"], c.warned.size()) << w.dump();
  EXPECT_EQ(w["first"].get<Blocks>(), c.warned) << w.dump();
  const bool warns = out.find("warning:") != std::string::npos;
  EXPECT_EQ(warns, !c.warned.empty()) << out;
  // Only the bytes that reached the devices are counted as programmed.
  const size_t gapBlocks = c.scheme == 249 ? 2 : 0;
  EXPECT_EQ(r["totals"]["bytes_programmed_per_socket"], (kImageBlocks - gapBlocks) * kBlockBytes)
      << r["totals"];
  if (!c.warned.empty()) {
    EXPECT_NE(out.find("warning: 2 image blocks hold data the scheme does not program (first: 4, 5)"),
              std::string::npos)
        << out;
  }

  for (int d = 0; d < 4; ++d) {
    const std::string dump = Dump(d, 0, kImageBlocks - 1);
    for (size_t b = 0; b < kImageBlocks; ++b) {
      const bool gap = c.scheme == 249 && (b == 4 || b == 5);
      if (gap)
        EXPECT_TRUE(Erased(dump, b * kBlockBytes, kBlockBytes)) << "DUT " << d << " block " << b;
      else
        EXPECT_EQ(dump.compare(b * kBlockBytes, kBlockBytes, image, b * kBlockBytes, kBlockBytes), 0)
            << "DUT " << d << " block " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gaps, DeselectedImage,
                         ::testing::Values(GapCase{"DataInPartitionGap", 249, MbbsGap(), false, {4, 5}},
                                           GapCase{"ErasedPartitionGap", 249, MbbsGap(), true, {}},
                                           GapCase{"NoDeselection", 1, {}, false, {}}),
                         [](const ::testing::TestParamInfo<GapCase>& i) { return i.param.name; });

}  // namespace
