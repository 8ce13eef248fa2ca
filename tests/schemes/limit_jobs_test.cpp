// Jobs through nandjob at the edges of what a scheme accepts: settings
// that cannot be laid out, bad-block counts at the limit, a scheme's extra
// block past the device. Each job ends with the exit status, error and
// socket failures it must give, and each socket's raw dump holds what the
// job wrote: the skip layout of the image, or nothing at all when the job
// stopped before programming.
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
#include <vector>

#include "tests/nandjob/NandJobTest.h"
#include "tests/schemes/SchemeJobDir.h"

namespace {

namespace fs = std::filesystem;
using nandjob_test::MakeImage;
using nandjob_test::Slurp;
using nlohmann::json;

using nandjob_test::kBlockBytes;
using nandjob_test::kPageBytes;
using nandjob_test::kPagesPerBlock;
constexpr size_t kDumpBlocks = 12;

using Blocks = std::vector<size_t>;

Blocks Range(size_t first, size_t last) {
  Blocks b;
  for (size_t i = first; i <= last; ++i) b.push_back(i);
  return b;
}

// What the sockets that are not reported failing hold afterwards.
enum class Holds { SkipLayout, Nothing };

struct LimitCase {
  const char* name;
  std::vector<std::string> settings;  // lines of the settings file
  size_t imageBlocks;
  std::array<Blocks, 4> bad;  // factory-bad blocks per DUT
  int status;
  unsigned code;          // the raised error; 0 for none
  const char* phase;      // where it is raised
  const char* file;       // the source it names
  const char* message;    // its exact text; nullptr when it has none
  unsigned failing;       // DUTs reported failing
  const char* failureOp;  // the operation of those reports
  Holds holds;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

// Partition 1 as given, partitions 2 to 16 unused.
std::vector<std::string> QmpOne(unsigned scheme, const std::string& start, const std::string& end,
                                const std::string& len) {
  std::vector<std::string> s = {"Bad block handling type = " + std::to_string(scheme),
                                "QMP Partition 1 Start = " + start, "QMP Partition 1 End = " + end,
                                "QMP Partition 1 Length = " + len};
  for (int i = 2; i <= 16; ++i)
    for (const char* f : {"Start", "End", "Length"})
      s.push_back("QMP Partition " + std::to_string(i) + " " + f + " = 0xFFFFFFFF");
  return s;
}

// A job whose partition 1 reaches past the device: refused at initialize
// with the partition and its values, nothing written.
LimitCase PastTheDevice(const char* name, unsigned scheme, const char* file, const char* start,
                        const char* end, const char* len, const char* message) {
  return {
      name,          QmpOne(scheme, start, end, len), 7, {}, 1, 553, "initialize", file, message, 0, nullptr,
      Holds::Nothing};
}

#define END_PAST "Partition End Address exceeds device size. "
#define NO_SIGNATURE "no table signature on page 0 of blocks 4092-4095"
#define ON_THE_COUNT "Partition 1 (Start 0, End 4096, Length 5) reaches past the device's last block 4095."

const LimitCase kCases[] = {
    // 80 bad blocks on Skt3 is exactly the default limit; the image and the
    // scheme's extra block fit below them.
    {"Skip242AtTheBadBlockLimit",
     {"Bad block handling type = 242"},
     10,
     {Blocks{}, Range(100, 179), Blocks{3}, Blocks{}},
     0,
     0,
     nullptr,
     nullptr,
     nullptr,
     0,
     nullptr,
     Holds::SkipLayout},
    // With 4090 allowed, a DUT at the limit leaves six good blocks: the
    // extra block behind a seven-block image runs past its end.
    {"Skip242ExtraBlockPastTheDevice",
     {"Bad block handling type = 242", "BB: max allowed = 4090"},
     7,
     {Blocks{}, Range(6, 4095), Blocks{}, Blocks{}},
     1,
     40,
     "blank",
     "BBMgr_Skip_With_ReedSolomonECC",
     "Logical block 6 goes to block 4096 on Skt3, beyond the device's 4096 blocks",
     0,
     nullptr,
     Holds::Nothing},
    // An inclusive End on the block count, refused before power-up.
    {"Qmp257EndOnTheBlockCount",
     QmpOne(257, "0", "4096", "5"),
     7,
     {},
     1,
     553,
     "initialize",
     "BBMgr_MPF_IECC",
     "Partition 1 (Start 0, End 4096, Length 5) reaches past the device's last block 4095.",
     0,
     nullptr,
     Holds::Nothing},
    {"Mixed259EndOnTheBlockCount",
     QmpOne(259, "0", "4096", "5"),
     7,
     {},
     1,
     553,
     "initialize",
     "BBMgr_Skip_MixedECC",
     "Partition 1 (Start 0, End 4096, Length 5) reaches past the device's last block 4095.",
     0,
     nullptr,
     Holds::Nothing},
    // A skip partition whose size runs past the device.
    {"Mbbs243PartitionPastTheDevice",
     {"Bad block handling type = 243", "ALG_MBBS: Partition 0 Start = 10", "ALG_MBBS: Partition 0 Length = 2",
      "ALG_MBBS: Partition 0 Size = 2", "ALG_MBBS: Partition 1 Start = 20",
      "ALG_MBBS: Partition 1 Length = 2", "ALG_MBBS: Partition 1 Size = 2",
      "ALG_MBBS: Partition 2 Start = 4090", "ALG_MBBS: Partition 2 Length = 2",
      "ALG_MBBS: Partition 2 Size = 10"},
     7,
     {},
     1,
     553,
     "initialize",
     "BBMgr_MBBS_MPF",
     "Partition 2 (Start 4090, End 4099, Length 2) reaches past the device's last block 4095.",
     0,
     nullptr,
     Holds::Nothing},
    // A table scan for a scheme that keeps no table.
    {"Qmp257TableScanWithoutTable",
     [] {
       std::vector<std::string> s = QmpOne(257, "0", "10", "5");
       s.push_back("bad block detection = 1");
       return s;
     }(),
     5,
     {},
     1,
     553,
     "power-up",
     "stdnand",
     "Scheme 257 keeps no bad block table on the device: set \"bad block detection\" to 0 or 2, not 1",
     0xF,
     "BADBLOCK",
     Holds::Nothing},
    // A table scan of fresh devices: the scheme says where it looked.
    {"Gmpf220TableScanOfFreshDevices",
     [] {
       std::vector<std::string> s = QmpOne(220, "0", "99", "10");
       s.push_back("bad block detection = 1");
       return s;
     }(),
     5,
     {},
     1,
     553,
     "power-up",
     "stdnand",
     "Bad block table does not check on Skt1 (" NO_SIGNATURE "), Skt2 (" NO_SIGNATURE "), Skt3 (" NO_SIGNATURE
     "), Skt4 (" NO_SIGNATURE "): \"bad block detection\" 2 scans the bad-block marks instead",
     0xF,
     "BADBLOCK",
     Holds::Nothing},
    // The schemes that check the End themselves, with their own sentence
    // first.
    PastTheDevice("Mixed156EndOnTheBlockCount", 156, "BBMgr_MixedStyleMPF", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    PastTheDevice("LinBbt160EndOnTheBlockCount", 160, "BBMgr_NFC_GMPF_LinBBT", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    PastTheDevice("Gmpf173EndOnTheBlockCount", 173, "BBMgr_GMPF_NFC_IMX_ECC_BBT", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    PastTheDevice("Gmpf220EndOnTheBlockCount", 220, "BBMgr_GMPF_NFC_IMX35_BBT", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    PastTheDevice("Mecc234EndOnTheBlockCount", 234, "BBMgr_MPF_MECC", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    PastTheDevice("Gmpf252EndOnTheBlockCount", 252, "BBMgr_GMPF_NFC_IMX25_BBT", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    PastTheDevice("Gmpf270EndOnTheBlockCount", 270, "BBMgr_GMPF_NFC_IMX_ECC_BBT", "0", "4096", "5",
                  END_PAST ON_THE_COUNT),
    // An End beyond the block count, refused where the scheme reads it.
    PastTheDevice("Qmp26EndPastTheDevice", 26, "BBMgr_QualcommMPF", "0", "5000", "5",
                  END_PAST
                  "Partition 1 (Start 0, End 5000, Length 5) reaches past the device's last block 4095."),
    PastTheDevice(
        "Generic116StartPastTheDevice", 116, "BBMgr_GenericMPF", "4097", "0xFFFFFFFF", "1",
        "Partition Start Address is invalid value. Partition 1 (Start 4097, End 4294967295, Length 1) "
        "reaches past the device's last block 4095."),
    // A partition in use without an End, and image blocks past the device,
    // which the per-partition checks of these schemes let through.
    PastTheDevice(
        "Gmpf220UsedWithoutEnd", 220, "BBMgr_GMPF_NFC_IMX35_BBT", "10", "0xFFFFFFFF", "5",
        "Partition 1 (Start 10, End 4294967295, Length 5) reaches past the device's last block 4095."),
    PastTheDevice(
        "LinBbt160UsedWithoutEnd", 160, "BBMgr_NFC_GMPF_LinBBT", "10", "0xFFFFFFFF", "5",
        END_PAST
        "Partition 1 (Start 10, End 4294967295, Length 5) reaches past the device's last block 4095."),
    PastTheDevice(
        "Gmpf173LengthPastTheDevice", 173, "BBMgr_GMPF_NFC_IMX_ECC_BBT", "4000", "4095", "200",
        "Partition 1 (Start 4000, End 4095, Length 200) reaches past the device's last block 4095."),
    PastTheDevice(
        "Mixed156LengthPastTheDevice", 156, "BBMgr_MixedStyleMPF", "4000", "4095", "200",
        "Partition 1 (Start 4000, End 4095, Length 200) reaches past the device's last block 4095."),
    PastTheDevice(
        "LinBbt160LengthPastTheDevice", 160, "BBMgr_NFC_GMPF_LinBBT", "4000", "4095", "200",
        "Partition Length is invalid value. Partition 1 (Start 4000, End 4095, Length 200) reaches past "
        "the device's last block 4095."),
};

#undef END_PAST
#undef ON_THE_COUNT
#undef NO_SIGNATURE

// A scratch directory with the saved devices, and nandjob run in it.
class JobDir : public scheme_jobs::SchemeJobDir {
 protected:
  int RunJob(const std::string& settings, const std::string& image, const std::array<Blocks, 4>& bad,
             const std::vector<std::string>& more, std::string* out) const {
    std::vector<std::string> args = {"run",
                                     "--settings",
                                     Write("job.settings", settings),
                                     "--image",
                                     Write("image.bin", image),
                                     "--state",
                                     State(),
                                     "--report",
                                     Report(),
                                     "--quiet"};
    for (int d = 0; d < 4; ++d) {
      if (bad[d].empty()) continue;
      std::string list;
      for (size_t b : bad[d]) list += (list.empty() ? "" : ",") + std::to_string(b);
      args.push_back("--bad");
      args.push_back(std::to_string(d) + ":" + list);
    }
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, out);
  }
};

class LimitJobs : public JobDir, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitJobs, JobEndsAsTheSchemeSaysAndEachSocketHoldsWhatWasWritten) {
  const LimitCase& c = GetParam();
  std::string settings;
  for (const std::string& line : c.settings) settings += line + "\n";
  const std::string image = MakeImage(c.imageBlocks, 0xB10C + static_cast<uint32_t>(c.imageBlocks));
  std::string out;
  ASSERT_EQ(RunJob(settings, image, c.bad, {}, &out), c.status) << out;

  const json r = json::parse(Slurp(Report()));
  if (c.code == 0) {
    EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  } else {
    ASSERT_EQ(r["errors"].size(), 1u) << r["errors"].dump();
    const json& e = r["errors"][0];
    EXPECT_EQ(e["code"], c.code);
    EXPECT_EQ(e["phase"], c.phase);
    EXPECT_EQ(e["file"], c.file);
    if (c.message == nullptr) {
      EXPECT_TRUE(e["message"].is_null()) << e.dump();
    } else {
      EXPECT_EQ(e["message"], c.message);
    }
  }
  unsigned failed = 0;
  for (const json& f : r["socket_failures"]) {
    EXPECT_EQ(f["operation"], c.failureOp) << f.dump();
    failed |= f["dut_mask"].get<unsigned>();
  }
  EXPECT_EQ(failed, c.failing) << out;
  EXPECT_EQ(r["board_faults"]["count"], 0) << r["board_faults"].dump();

  for (int d = 0; d < 4; ++d) {
    if ((c.failing >> d) & 1u) continue;
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::string dump = Dump(d, 0, kDumpBlocks - 1);
    ASSERT_EQ(dump.size(), kDumpBlocks * kBlockBytes);
    const Blocks& bad = c.bad[d];
    auto isBad = [&](size_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    std::vector<bool> holds(kDumpBlocks, false);
    if (c.holds == Holds::SkipLayout) {
      size_t phys = 0;
      for (size_t l = 0; l < c.imageBlocks; ++l, ++phys) {
        while (isBad(phys)) ++phys;
        ASSERT_LT(phys, kDumpBlocks) << "image block " << l << " lies past the dump";
        holds[phys] = true;
        EXPECT_EQ(dump.compare(phys * kBlockBytes, kBlockBytes, image, l * kBlockBytes, kBlockBytes), 0)
            << "image block " << l << " belongs on block " << phys;
      }
    }
    for (size_t b = 0; b < kDumpBlocks; ++b) {
      if (holds[b]) continue;
      const std::string blk = dump.substr(b * kBlockBytes, kBlockBytes);
      if (isBad(b)) {
        EXPECT_EQ(blk.substr(0, 2048), std::string(2048, '\xFF')) << "bad block " << b << " is programmed";
      } else {
        EXPECT_EQ(blk, std::string(kBlockBytes, '\xFF')) << "block " << b << " is programmed";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitJobs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return i.param.name; });

// An ICERA scheme's own table read back by a later job ("bad block detection"
// 1 or 2) on the devices a first job programmed with a bad header block
// tolerated on Skt3 (DUT 1). The first job programs the sockets of
// programmed (none: the second job meets blank devices only); the rest
// stay blank. Layout: header copies in blocks 0-3, boot copies 4-7, spare
// 8-15, the file system from 16; the 20-block image has no bad block
// outside the headers.
struct ReadBackCase {
  const char* name;
  unsigned scheme;      // 240, or 152 with its own chunk code
  unsigned programmed;  // DUT mask of the first job
  unsigned detection;   // "bad block detection" of the second job
  int status;
  const char* message;  // the raised error's text, nullptr for none
  unsigned failing;     // DUTs reported failing
  const char* failureOp;
  bool damaged;  // the second job flips kFlipFault's bits first
};

// The damage of a case: 8 bits of DUT 1's header copy 0, its bitmap page.
constexpr const char* kFlipFault = "1:bitflip:0:1:8";
constexpr int kFlipDut = 1;
constexpr size_t kFlipAt = 0 * kBlockBytes + 1 * kPageBytes;
constexpr int kFlipBits = 8;

void PrintTo(const ReadBackCase& c, std::ostream* os) {
  *os << c.name;
}

// Why each socket's table fails, as the raise gives it when none checks.
#define ERASED_TABLE "4 of 4 header copies are erased, 1 tolerated"
#define DAMAGED_TABLE "2 of 4 header copies fail their ECC, the first copy 0, 1 tolerated"
#define MARKS_INSTEAD ": \"bad block detection\" 2 scans the bad-block marks instead"

const ReadBackCase kReadBack[] = {
    {"EverySocketReadsItsTable", 240, 0xF, 1, 0, nullptr, 0, nullptr, false},
    // A blank device among programmed ones fails by itself.
    {"BlankSocketFailsAlone", 240, 0xB, 1, 1, nullptr, 0x4, "READ", false},
    // With 2 a table that does not check sends the scan back to the marks:
    // the blank device passes power-up and fails verify.
    {"BlankSocketScannedByMarks", 240, 0xB, 2, 1, nullptr, 0x4, "VERIFY", false},
    {"NoSocketHasATable", 240, 0, 1, 1,
     "Bad block table does not check on Skt1 (" ERASED_TABLE "), Skt2 (" ERASED_TABLE "), Skt3 (" ERASED_TABLE
     "), Skt4 (" ERASED_TABLE ")" MARKS_INSTEAD,
     0xF, "BADBLOCK", false},
    {"Icera152EverySocketReadsItsTable", 152, 0xF, 1, 0, nullptr, 0, nullptr, false},
    {"Icera152BlankSocketFailsAlone", 152, 0xB, 1, 1, nullptr, 0x4, "READ", false},
    // Skt3's table, the only one written, damaged beyond what its header
    // tolerates (copy 0 changed, copy 2 the bad block): no socket is left,
    // and the raise says why of each.
    {"DamagedTableAmongBlankSockets", 240, 0x2, 1, 1,
     "Bad block table does not check on Skt1 (" ERASED_TABLE "), Skt2 (" ERASED_TABLE
     "), Skt3 (" DAMAGED_TABLE "), Skt4 (" ERASED_TABLE ")" MARKS_INSTEAD,
     0xF, "BADBLOCK", true},
    {"Icera152DamagedTableAmongBlankSockets", 152, 0x2, 1, 1,
     "Bad block table does not check on Skt1 (" ERASED_TABLE "), Skt2 (" ERASED_TABLE
     "), Skt3 (" DAMAGED_TABLE "), Skt4 (" ERASED_TABLE ")" MARKS_INSTEAD,
     0xF, "BADBLOCK", true},
};

#undef ERASED_TABLE
#undef DAMAGED_TABLE
#undef MARKS_INSTEAD

class IceraReadBack : public JobDir, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(IceraReadBack, LaterJobReadsTheTablesOfTheProgrammedSockets) {
  const ReadBackCase& c = GetParam();
  constexpr size_t kBlocks = 20;
  const std::string image = MakeImage(kBlocks, 240);
  const std::string settings =
      "Bad block handling type = " + std::to_string(c.scheme) + "\nICERA: Max BB in Header Area = 1\n";
  const std::array<Blocks, 4> bad = {Blocks{}, Blocks{2}, Blocks{}, Blocks{}};
  std::string out;
  std::vector<std::string> first;
  if (c.programmed != 0) {
    ASSERT_EQ(RunJob(settings, image, bad, {"--sockets", std::to_string(c.programmed)}, &out), 0) << out;
    for (int d = 0; d < 4; ++d) first.push_back(Dump(d, 0, kBlocks + 3));
  }
  // The second job finds the bad blocks with the saved devices.
  std::vector<std::string> second = {"--ops", "verify"};
  if (c.damaged) second.insert(second.end(), {"--fault", kFlipFault});
  const int status = RunJob(settings + "bad block detection = " + std::to_string(c.detection) + "\n", image,
                            c.programmed != 0 ? std::array<Blocks, 4>{} : bad, second, &out);
  ASSERT_EQ(status, c.status) << out;
  const json r = json::parse(Slurp(Report()));
  if (c.message == nullptr) {
    EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  } else {
    ASSERT_EQ(r["errors"].size(), 1u) << r["errors"].dump();
    EXPECT_EQ(r["errors"][0]["code"], 553);
    EXPECT_EQ(r["errors"][0]["message"], c.message);
  }
  unsigned failed = 0;
  for (const json& f : r["socket_failures"]) {
    EXPECT_EQ(f["operation"], c.failureOp) << f.dump();
    failed |= f["dut_mask"].get<unsigned>();
  }
  EXPECT_EQ(failed, c.failing) << out;
  // The table tells Skt3's bad header block like the factory mark does.
  if (c.programmed != 0 && c.detection == 1 && c.message == nullptr) {
    EXPECT_EQ(Blocks(r["sockets"][1]["scan_bad"]), Blocks{2});
  }

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::string dump = Dump(d, 0, kBlocks + 3);
    if (!first.empty()) {
      std::string before = first[d];
      if (c.damaged && d == kFlipDut) {
        // The fault's flips, and nothing else the job did.
        int flipped = 0;
        for (size_t i = 0; i < 2048; ++i) {
          flipped += __builtin_popcount(static_cast<unsigned char>(dump[kFlipAt + i] ^ before[kFlipAt + i]));
        }
        EXPECT_EQ(flipped, kFlipBits);
        before.replace(kFlipAt, 2048, dump, kFlipAt, 2048);
      }
      EXPECT_TRUE(dump == before) << "the read-back job changed the device";
    }
    const bool programmed = (c.programmed >> d) & 1u;
    for (size_t b = 4; b < kBlocks + 4; ++b) {
      const std::string blk = dump.substr(b * kBlockBytes, kBlockBytes);
      const bool holdsImage = programmed && (b < 8 || (b >= 16 && b < kBlocks));
      if (holdsImage) {
        EXPECT_EQ(blk.compare(0, kBlockBytes, image, b * kBlockBytes, kBlockBytes), 0)
            << "image block " << b << " belongs on block " << b;
      } else {
        EXPECT_EQ(blk, std::string(kBlockBytes, '\xFF')) << "block " << b << " is programmed";
      }
    }
    // The header copies: page 1 holds the bitmap where the block is good
    // and programmed; the bad header block is left alone.
    for (size_t b = 0; b < 4; ++b) {
      const std::string main1 = dump.substr(b * kBlockBytes + kPageBytes, 2048);
      const bool written = programmed && !(d == 1 && b == 2);
      EXPECT_EQ(main1 == std::string(2048, '\xFF'), !written) << "header block " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IceraReadBack, ::testing::ValuesIn(kReadBack),
                         [](const ::testing::TestParamInfo<ReadBackCase>& i) { return i.param.name; });

}  // namespace
