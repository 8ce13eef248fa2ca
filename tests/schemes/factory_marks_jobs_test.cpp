// Whole jobs through nandjob for the schemes that judge bad-block marks
// with a table or a mark position of their own, on devices whose
// factory-bad blocks carry this device's factory mark only (spare word 0 of
// pages 0 and 1 reads 0000h, everything else erased): the scan finds every
// factory-bad block, erase, program and verify pass, and each socket's dump
// holds the bad blocks as shipped and the image on the good blocks.
//
// Also through whole jobs: scheme 237 refuses a layout without block 0, and
// scheme 173 fails a socket whose bad block lies past its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

constexpr size_t kMainBytes = 2048;
constexpr size_t kPageBytes = 2112;
constexpr size_t kPagesPerBlock = 64;
constexpr size_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr size_t kImageBlocks = 8;
constexpr size_t kDumpBlocks = 16;
constexpr const char* kNone = "0xFFFFFFFF";

using scheme_jobs::Settings;
using Blocks = std::vector<size_t>;

// Where the scheme puts image block l on a socket.
enum class Layout {
  Skip,    // on the l-th good block
  Direct,  // on block l, left out when block l is bad
  Own,     // a layout of the scheme's own (replacement, shifted pages)
};

struct MarkCase {
  const char* name;
  unsigned scheme;
  Settings settings;
  Layout layout;
  bool zeroFill = false;  // the scheme fills bad blocks' mark pages with zeros
};

void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

// Used partitions {start, end, length}, the rest of 16 unused.
Settings Partitions(const std::string& prefix, const std::vector<std::array<size_t, 3>>& parts,
                    bool attributes = false) {
  Settings s;
  for (size_t i = 0; i < 16; ++i) {
    const std::string n = prefix + " Partition " + std::to_string(i + 1) + " ";
    const bool used = i < parts.size();
    s.emplace_back(n + "Start", used ? std::to_string(parts[i][0]) : kNone);
    s.emplace_back(n + "End", used ? std::to_string(parts[i][1]) : kNone);
    s.emplace_back(n + "Length", used ? std::to_string(parts[i][2]) : kNone);
    if (attributes) s.emplace_back(n + "Attribute", "0");
  }
  return s;
}

Settings Skip60(unsigned masks) {
  return {{"Bad Block Marker Offset", "3"}, {"Bad Block Mark Masks", std::to_string(masks)}};
}

// The mark tables in use: two words judged "good if either is FFh"
// (Datalight 76, 142, 210, 212; 160), "good if any word is FFFFh" (60 with
// each mask, 105, 136), three low bytes (146), and a mark position of the
// scheme's own (16, spare word 2).
const MarkCase kCases[] = {
    {"DatalightV3", 76, {}, Layout::Direct},
    {"DatalightV3Marvell", 142, {}, Layout::Direct},
    {"DatalightV41", 210, {}, Layout::Direct},
    {"DatalightV41Omap", 212, {}, Layout::Direct},
    {"NfcGmpfLinBbt", 160, Partitions("QMP", {{0, 15, 8}}), Layout::Skip, true},
    {"SamsungCe", 16, {}, Layout::Own},
    {"EmpSdkr2a", 146, {}, Layout::Skip},
    {"SkipSpecialMarkWord", 60, Skip60(0), Layout::Skip},
    {"SkipSpecialMarkLowByte", 60, Skip60(1), Layout::Skip},
    {"SkipSpecialMarkHighByte", 60, Skip60(2), Layout::Skip},
    {"Marvell", 105, Partitions("QMP", {{0, 15, 8}}), Layout::Skip},
    {"InfinionMpf", 136, Partitions("IMP", {{0, 15, 8}}), Layout::Skip},
};

// Factory-bad blocks of the socket under test (DUT 1); the others have none.
const Blocks kBad = {2, 5, 9};
constexpr int kBadDut = 1;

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

// A factory-bad block as shipped.
std::string FactoryBadBlock() {
  std::string b(kBlockBytes, '\xFF');
  for (size_t p = 0; p < 2; ++p) b.replace(p * kPageBytes + kMainBytes, 2, 2, '\0');
  return b;
}

// The main areas of a block's pages.
std::string MainAreas(const std::string& from, size_t block) {
  std::string m;
  for (size_t p = 0; p < kPagesPerBlock; ++p)
    m += from.substr(block * kBlockBytes + p * kPageBytes, kMainBytes);
  return m;
}

using JobDir = scheme_jobs::SchemeJobDir;

class FactoryMarkJobs : public JobDir, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(FactoryMarkJobs, ScanFindsTheFactoryMarksAndTheJobPasses) {
  const MarkCase& c = GetParam();
  const std::string image = MakeImage(kImageBlocks, 0xFAC7 + c.scheme);
  std::string list;
  for (size_t b : kBad) list += (list.empty() ? "" : ",") + std::to_string(b);
  std::string out;
  const int status =
      Run({"run", "--image", Write("image.bin", image), "--settings", SettingsFile(c.scheme, c.settings),
           "--ops", "id,erase,blank,program,verify", "--bad", std::to_string(kBadDut) + ":" + list, "--state",
           State(), "--report", Report()},
          &out);
  ASSERT_EQ(status, 0) << out;

  const nlohmann::json r = nlohmann::json::parse(Slurp(Report()));
  EXPECT_TRUE(r["socket_failures"].empty()) << r["socket_failures"].dump();
  for (const nlohmann::json& s : r["sockets"]) {
    const Blocks want = s["dut"] == kBadDut ? kBad : Blocks{};
    EXPECT_EQ(s["scan_bad"].get<Blocks>(), want) << "DUT " << s["dut"];
  }

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Blocks bad = d == kBadDut ? kBad : Blocks{};
    auto isBad = [&](size_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    const std::string dump = Dump(d, 0, kDumpBlocks - 1);
    ASSERT_EQ(dump.size(), kDumpBlocks * kBlockBytes);

    std::string zeroFilled(kBlockBytes, '\xFF');
    zeroFilled.replace(0, 2 * kPageBytes, 2 * kPageBytes, '\0');
    for (size_t b : bad) {
      EXPECT_EQ(dump.compare(b * kBlockBytes, kBlockBytes, c.zeroFill ? zeroFilled : FactoryBadBlock()), 0)
          << "bad block " << b << (c.zeroFill ? " is not filled with zeros" : " is not as shipped");
    }
    if (c.layout == Layout::Own) continue;
    size_t phys = 0;
    for (size_t l = 0; l < kImageBlocks; ++l, ++phys) {
      if (c.layout == Layout::Skip) {
        while (isBad(phys)) ++phys;
      } else if (isBad(phys)) {
        continue;
      }
      EXPECT_EQ(MainAreas(dump, phys), MainAreas(image, l))
          << "image block " << l << " belongs on block " << phys;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MarkTables, FactoryMarkJobs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return i.param.name; });

// Each table keeps its meaning for the devices it was made for. A first
// job (scheme 0, image block l on block l) leaves block 4 with spare words
// 2, 3 and 5 of pages 0 and 1 at 0000h and word 0 erased; a second job on
// the saved devices scans with the scheme's table. A table that passes a
// block when one of its words reads erased still passes it; a scheme whose
// mark sits in word 2 finds it.
struct OwnMarkCase {
  const char* name;
  unsigned scheme;
  Settings settings;
  bool bad;
};

void PrintTo(const OwnMarkCase& c, std::ostream* os) {
  *os << c.name;
}

const OwnMarkCase kOwnMarks[] = {
    {"DatalightV3WordsZeroAndTwo", 76, {}, false},
    {"SkipSpecialMarkWordsZeroThreeFive", 60, Skip60(0), false},
    {"EmpSdkr2aWordsZeroAndFive", 146, {}, false},
    {"SamsungCeMarkInWordTwo", 16, {}, true},
};

constexpr size_t kMarkedBlock = 4;

class OwnMarkJobs : public JobDir, public ::testing::WithParamInterface<OwnMarkCase> {};

TEST_P(OwnMarkJobs, TableJudgesItsOwnWordsAsBefore) {
  const OwnMarkCase& c = GetParam();
  std::string image = MakeImage(kImageBlocks, 0x5EED);
  for (size_t p = 0; p < 2; ++p) {
    for (size_t w : {2, 3, 5})
      image.replace((kMarkedBlock * kPagesPerBlock + p) * kPageBytes + kMainBytes + 2 * w, 2, 2, '\0');
  }
  std::string out;
  ASSERT_EQ(Run({"run", "--image", Write("image.bin", image), "--settings", SettingsFile(0, {}), "--state",
                 State()},
                &out),
            0)
      << out;
  ASSERT_EQ(Run({"run", "--image", Write("image.bin", image), "--settings",
                 SettingsFile(c.scheme, c.settings), "--ops", "id", "--state", State(), "--report", Report()},
                &out),
            0)
      << out;
  const nlohmann::json r = nlohmann::json::parse(Slurp(Report()));
  for (const nlohmann::json& s : r["sockets"]) {
    EXPECT_EQ(s["scan_bad"].get<Blocks>(), c.bad ? Blocks{kMarkedBlock} : Blocks{}) << "DUT " << s["dut"];
  }
}

INSTANTIATE_TEST_SUITE_P(MarkTables, OwnMarkJobs, ::testing::ValuesIn(kOwnMarks),
                         [](const ::testing::TestParamInfo<OwnMarkCase>& i) { return i.param.name; });

// Scheme 237 keeps its table and STAT pages in logical block 0: a layout
// whose partitions leave block 0 without a block is refused at Initialize,
// before anything is erased or programmed.
TEST_F(JobDir, BtssLayoutWithoutBlockZeroIsRefusedAtInitialize) {
  std::string out;
  const int status = Run(
      {"run", "--image", Write("image.bin", MakeImage(2, 237)), "--settings",
       SettingsFile(237, Partitions("QMP", {{10, 99, 80}}, true)), "--state", State(), "--report", Report()},
      &out);
  ASSERT_EQ(status, 1) << out;
  const nlohmann::json r = nlohmann::json::parse(Slurp(Report()));
  ASSERT_EQ(r["errors"].size(), 1u) << r["errors"].dump();
  const nlohmann::json& e = r["errors"][0];
  EXPECT_EQ(e["code"], 553);
  EXPECT_EQ(e["phase"], "initialize");
  EXPECT_NE(e["message"].get<std::string>().find("block 0"), std::string::npos) << e.dump();
  for (const nlohmann::json& op : r["operations"]) {
    if (op["name"] == "erase") {
      EXPECT_FALSE(op["ran"].get<bool>()) << op.dump();
    }
  }
}

// Scheme 173's table holds blocks 0 to 2047. A socket with a bad block above
// them fails at power-up with the block named; the others pass.
TEST_F(JobDir, GmpfImxTableFailsTheSocketWhoseBadBlockLiesPastIt) {
  std::string out;
  const int status =
      Run({"run", "--image", Write("image.bin", MakeImage(2, 173)), "--settings",
           SettingsFile(173, Partitions("QMP", {{0, 99, 90}, {100, 2999, 2880}, {3000, 4095, 1000}})),
           "--ops", "id", "--bad", "1:3000", "--bad", "2:7,2047", "--state", State(), "--report", Report()},
          &out);
  ASSERT_EQ(status, 1) << out;
  const nlohmann::json r = nlohmann::json::parse(Slurp(Report()));
  EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  unsigned failed = 0;
  for (const nlohmann::json& f : r["socket_failures"]) failed |= f["dut_mask"].get<unsigned>();
  EXPECT_EQ(failed, 0x2u) << out;
  const std::vector<std::string> log = r["event_log"].get<std::vector<std::string>>();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Bad block 3000 lies beyond the bad-block table on Skt3"), 1)
      << out;
  for (const std::string& line : log) EXPECT_EQ(line.find("2047 lies beyond"), std::string::npos) << line;
}

}  // namespace
