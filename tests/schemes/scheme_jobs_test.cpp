// Whole jobs through the module for a table of schemes: the algorithm object
// from the handshake, the simulated host, board and four devices with
// factory bad blocks, and initialise, power-up, erase, blank check, program,
// verify and power-down as the programmer runs them. Every operation must
// pass on the sockets the scheme lays out, and each device must then hold,
// for every logical block the job programmed, the pages the scheme hands
// out for it at the physical block its translation names on that DUT. A
// second job on the programmed devices (the scan in the scheme's own style)
// must find the same layout and verify again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/FlashAlg.h"
#include "platform/ByteOrder.h"
#include "sim/board/Programmer.h"
#include "sim/host/HostRaise.h"
#include "sim/host/ModuleLoader.h"
#include "stdnand/StdNand.h"

namespace {

constexpr uint32_t kPageWords = 1056;
constexpr uint32_t kPageBytes = 2 * kPageWords;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint32_t kDevBlocks = 4096;
constexpr int kJobParamImageSize = 18;
constexpr uint32_t kXferModePaged = 1;

using Blocks = std::vector<uint32_t>;
using Setting = std::pair<std::string, uint32_t>;

enum class Fpga { Standard, Accelerated, Streaming };

struct JobCase {
  const char* name;
  uint32_t scheme;
  uint32_t imageBlocks;
  std::vector<Setting> settings;
  std::array<Blocks, 4> bad;  // factory bad blocks per DUT
  uint8_t failing = 0;        // DUTs the scheme reports it cannot lay out
  Fpga fpga = Fpga::Standard;
  // Bytes of the image left erased, as the target's image has them:
  // {block, page, first byte, count}.
  std::vector<std::array<uint32_t, 4>> blank = {};
};

void PrintTo(const JobCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Setting> QmpParts(const std::vector<std::array<uint32_t, 3>>& parts) {
  std::vector<Setting> s;
  for (size_t i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
    const bool used = i < parts.size();
    s.emplace_back(n + "Start", used ? parts[i][0] : 0xFFFFFFFFu);
    s.emplace_back(n + "End", used ? parts[i][1] : 0xFFFFFFFFu);
    s.emplace_back(n + "Length", used ? parts[i][2] : 0xFFFFFFFFu);
  }
  return s;
}

// Random image bytes; the first four spare words of every page (where the
// schemes look for bad-block marks) stay FFFFh.
std::vector<uint8_t> Image(uint32_t blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
  for (uint8_t& b : img) b = static_cast<uint8_t>(rng());
  for (size_t p = 0; p < size_t{blocks} * kPages; ++p) {
    std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(p * kPageBytes + 2048), 8, 0xFF);
  }
  return img;
}

// A slice of the host's image over [first, first + count).
ImagePageInfo SliceOf(uint8_t* data, uint32_t first, uint32_t count, uint32_t mode = kXferModePaged) {
  ImagePageInfo info{};
  const uint64_t off = uint64_t{first} * kBlockBytes;
  info.beg_data_p = data;
  info.end_data_p = data + uint64_t{count} * kBlockBytes - 1;
  info.data_offs_lo = static_cast<uint32_t>(off);
  info.data_offs_hi = static_cast<uint32_t>(off >> 32);
  info.first_sect = first;
  info.num_sects = count;
  info.xfer_mode = mode;
  info.stream_offs = ~uint64_t{0};
  return info;
}

// Spare words that the device's own ECC writes when it is on: bytes 8..15
// of each 16-byte spare quarter.
bool ChipParityWord(uint32_t w) {
  return w >= 1024 && ((w - 1024) % 8) >= 4;
}

// Socket-failure reports and the event log, for failure messages.
std::string Records(const sim::SimHost& host) {
  std::string t;
  for (const sim::FailReport& f : host.FailReports())
    t += "op " + std::to_string(f.op) + " DUTs " + std::to_string(f.dutMask) + " at " +
         std::to_string(f.address) + "\n";
  for (const std::string& line : host.EventLog()) t += line;
  return t;
}

sim::BoardConfig BoardFor(Fpga f) {
  sim::BoardConfig cfg;
  cfg.fpgaVersion = f == Fpga::Standard      ? sim::kFpgaStandard
                    : f == Fpga::Accelerated ? sim::FpgaAccelerated(6)
                                             : sim::FpgaStreaming(2);
  return cfg;
}

class SchemeJobs : public ::testing::TestWithParam<JobCase> {};

TEST_P(SchemeJobs, OperationsPassAndDevicesHoldTheSchemesLayout) {
  const JobCase& c = GetParam();
  sim::Programmer prog(BoardFor(c.fpga));
  for (int d = 0; d < 4; ++d) {
    sim::NandConfig nc = prog.Device(d).Config();
    nc.factory_bad = c.bad[d];
    // Factory-bad blocks as shipped: random data around the zero mark, so
    // that mark tables judging more than one spare word see them too.
    nc.factory_garbage = true;
    nc.garbage_seed = 0xBAD0u + static_cast<uint32_t>(d);
    prog.Device(d).Configure(nc);
  }
  sim::SimHost& host = prog.Host();
  host.SettingSet("Bad block handling type", c.scheme);
  for (const Setting& s : c.settings) host.SettingSet(s.first, s.second);
  std::vector<uint8_t> image = Image(c.imageBlocks, 0xC0DE + c.scheme);
  for (const auto& b : c.blank)
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(b[0] * kBlockBytes + b[1] * kPageBytes + b[2]),
                b[3], 0xFF);
  host.ImageSet(image);
  // As the programmer's host pads a short file: the whole image area, erased past it.
  host.ImageAreaSet(uint64_t{kDevBlocks} * kBlockBytes);
  host.JobParamStrSet(kJobParamImageSize, std::to_string(image.size()));
  host.JobTypeSet(1);
  host.SectorSelectAll(1, false);
  host.SectorSelectAll(2, false);
  for (uint32_t b = 0; b < c.imageBlocks; ++b) host.SectorSelect(1, b, true);

  FlashAlg* handle = sim::ModuleLoader::Handshake(&host);
  ASSERT_NE(handle, nullptr);
  struct Teardown {
    ~Teardown() { sim::ModuleLoader::Destroy(); }
  } teardown;
  StdNand* alg = static_cast<StdNand*>(FlashAlg64::FromHandle(handle));
  AlgImagePaging* paging = FlashAlg64::FromHandle(handle)->ImagePaging();

  std::vector<uint8_t> erased(kBlockBytes, 0xFF);
  try {
    alg->Initialize();
    // Program and verify stream their slices where the module offers it.
    const bool stream = paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr);
    EXPECT_EQ(stream, c.fpga == Fpga::Streaming);
    const uint32_t mode = stream ? kXferModeStream : kXferModePaged;
    alg->PowerUp();
    BadBlockMgr* s = alg->BBMgr();
    ASSERT_NE(s, nullptr);
    const uint32_t blocks = s->NumBlocksProgGet();
    // Logical blocks past the image that the scheme selected itself (its
    // tables and control blocks): the host holds erased data for them.
    Blocks extra;
    for (uint32_t b = c.imageBlocks; b < blocks; ++b)
      if (host.SectorSelected(1, b)) extra.push_back(b);

    // The slices of program and verify, in image order; each slice a
    // fresh copy of what the host holds.
    auto slices = [&](int (AlgImagePaging::*op)(ImagePageInfo&), const char* what) {
      std::vector<uint8_t> buf = image;
      ImagePageInfo info = SliceOf(buf.data(), 0, c.imageBlocks, mode);
      EXPECT_EQ((paging->*op)(info), 0) << what;
      for (uint32_t b : extra) {
        std::vector<uint8_t> ff = erased;
        ImagePageInfo one = SliceOf(ff.data(), b, 1, mode);
        EXPECT_EQ((paging->*op)(one), 0) << what << " block " << b;
      }
    };
    // Every operation ends with the FPGA in its defaults: the standard
    // path owns the bus and the state machine is idle.
    sim::Board& board = prog.Board();
    auto idle = [&](const char* after) {
      EXPECT_FALSE(board.SwitchMasksLoaded()) << "after " << after;
      EXPECT_FALSE(board.SmBusy()) << "after " << after;
    };
    idle("power-up");
    host.CurOpSet(AlgorithmTypes::ERASE);
    EXPECT_EQ(alg->Erase(), 0);
    idle("erase");
    host.CurOpSet(AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(alg->BlankCheck(), 0);
    idle("blank check");
    host.CurOpSet(AlgorithmTypes::PROGRAM);
    slices(&AlgImagePaging::Program, "program");
    idle("program");
    host.CurOpSet(AlgorithmTypes::VERIFY);
    slices(&AlgImagePaging::Verify, "verify");
    idle("verify");

    uint8_t reported = 0;
    for (const sim::FailReport& f : host.FailReports()) reported |= f.dutMask;
    EXPECT_EQ(reported, c.failing) << Records(host);

    // What each laid-out device holds against what the scheme hands out.
    std::vector<uint16_t> words(kPageWords);
    uint32_t dataPages = 0;
    std::vector<std::array<uint32_t, 4>> layout(c.imageBlocks);
    auto check = [&](uint32_t l, ImagePageInfo& info) {
      uint32_t phys[4];
      s->BlockNumTranslate(l, phys);
      if (l < layout.size()) std::copy(phys, phys + 4, layout[l].begin());
      const bool chipEcc = s->QueryExpOnChipECCState(static_cast<int>(l)) != 0;
      for (uint32_t p = 0; p < kPages; ++p) {
        const uint32_t n = s->NumWordsProgPerPageGet(l, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(l, p, mode, data, info);
        for (int d = 0; d < 4; ++d) {
          if ((c.failing >> d) & 1) continue;
          ASSERT_LT(phys[d], kDevBlocks) << "logical " << l << " DUT " << d;
          ASSERT_EQ(std::count(c.bad[d].begin(), c.bad[d].end(), phys[d]), 0)
              << "logical " << l << " on a factory-bad block, DUT " << d;
          const unsigned char* want = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
          if (want && n) ++dataPages;
          prog.Device(d).ReadPageRaw(phys[d], p, words.data());
          for (uint32_t w = 0; w < kPageWords; ++w) {
            if (chipEcc && ChipParityWord(w)) continue;
            const uint16_t exp = (want && w < n) ? plat::BusWord(want, w) : 0xFFFF;
            ASSERT_EQ(words[w], exp) << "logical " << l << " physical " << phys[d] << " page " << p
                                     << " word " << w << " DUT " << d;
          }
        }
      }
    };
    {
      std::vector<uint8_t> buf = image;
      ImagePageInfo info = SliceOf(buf.data(), 0, c.imageBlocks);
      for (uint32_t l = 0; l < std::min(blocks, c.imageBlocks); ++l)
        if (host.SectorSelected(1, l)) check(l, info);
    }
    for (uint32_t b : extra) {
      std::vector<uint8_t> ff = erased;
      ImagePageInfo one = SliceOf(ff.data(), b, 1);
      check(b, one);
    }
    EXPECT_GE(dataPages, c.imageBlocks * kPages * 2) << "pages compared";
    alg->PowerDown();

    // A second job on the programmed devices, as for re-programming: the
    // scan in the scheme's own style (for table schemes the tables just
    // written) gives the same layout, and verify passes again.
    host.SettingSet("bad block detection", 2);
    alg->Initialize();
    alg->PowerUp();
    for (uint32_t l = 0; l < std::min(blocks, c.imageBlocks); ++l) {
      if (!host.SectorSelected(1, l)) continue;
      uint32_t again[4];
      s->BlockNumTranslate(l, again);
      for (int d = 0; d < 4; ++d) {
        if ((c.failing >> d) & 1) continue;
        EXPECT_EQ(again[d], layout[l][d]) << "logical " << l << " DUT " << d;
      }
    }
    host.CurOpSet(AlgorithmTypes::VERIFY);
    slices(&AlgImagePaging::Verify, "second verify");
    idle("second verify");
    alg->PowerDown();
    idle("power-down");
  } catch (const sim::HostRaise& r) {
    std::string log;
    for (const std::string& line : host.EventLog()) log += line;
    FAIL() << "raised " << r.code << " line " << r.line << " " << r.file << ": " << r.message << "\n" << log;
  }
  // Schemes that read an open-ended partition list end it at the first
  // missing setting and catch that raise; nothing else may raise.
  for (const sim::HostRaise& r : host.Raises())
    EXPECT_EQ(r.message.rfind("Missing parameter: Partition ", 0), 0u) << r.code << " " << r.message;
  uint8_t reported = 0;
  for (const sim::FailReport& f : host.FailReports()) reported |= f.dutMask;
  EXPECT_EQ(reported, c.failing) << "after the second job\n" << Records(host);
  EXPECT_EQ(prog.Board().FaultCount(), 0u);
}

// The version 2.2 layout: RBA 4000..4095, unlocked area from 512, one
// partition entry and the EPIA values.
std::vector<Setting> Gbbm22Settings() {
  return {{"RBA area: Start block", 4000},
          {"RBA area: Number of blocks", 96},
          {"UBA area: Start block", 0},
          {"Unlocked area: Start block", 512},
          {"NumOfPartEntry", 1},
          {"Partition 1 ID", 1},
          {"Partition 1 Attribute", 0},
          {"Partition 1 Start", 0},
          {"Partition 1 Length", 512},
          {"EPIAID", 0x11},
          {"EPIASize", 0x22}};
}

std::vector<Setting> Gbbm2Settings() {
  return {{"RBA area: Start block", 4000}, {"RBA area: Number of blocks", 96},
          {"UBA area: Start block", 0},    {"Unlocked area: Start block", 512},
          {"OS: Start block", 7},          {"OS: Number of blocks", 9}};
}

const std::array<Blocks, 4> kBad = {Blocks{1}, Blocks{4, 5}, Blocks{9, 10}, Blocks{}};
// Bad blocks at the top of the device, where the reserved areas and the
// tables lie, besides image blocks.
const std::array<Blocks, 4> kBadTop = {Blocks{1, 4095}, Blocks{4000, 4001, 4050}, Blocks{9, 4094}, Blocks{}};

const JobCase kCases[] = {
    {"Skip", 1, 12, {}, kBad},
    {"SkipAccelerated", 1, 12, {}, kBad, 0, Fpga::Accelerated},
    {"SkipStreaming", 1, 12, {}, kBad, 0, Fpga::Streaming},
    {"QualcommMPF", 26, 16, QmpParts({{{0, 3, 3}}, {{4, 9, 4}}, {{10, 15, 5}}}), kBad},
    {"SkipSpecialMark", 60, 12, {{"Bad Block Marker Offset", 0}}, kBad},
    {"ThalesNavSkip", 23, 12, {}, kBad},
    {"QualcommMPFStreaming", 26, 16, QmpParts({{{0, 3, 3}}, {{4, 9, 4}}, {{10, 15, 5}}}), kBad, 0,
     Fpga::Streaming},
    {"SkipPalmOne", 39, 12, {}, kBad},
    {"MixedStyleMPF",
     156,
     16,
     {{"QMP Partition 1 Start", 0},
      {"QMP Partition 1 End", 13},
      {"QMP Partition 1 Length", 10},
      {"QMP Partition 1 Attribute", 0xFFFF0001},
      {"QMP Partition 2 Start", 14},
      {"QMP Partition 2 End", 15},
      {"QMP Partition 2 Length", 2},
      {"QMP Partition 2 Attribute", 0xFFFF0002}},
     kBad},
    {"Gbbm2",
     33,
     16,
     {{"RBA area: Start block", 4000},
      {"RBA area: Number of blocks", 96},
      {"UBA area: Start block", 0},
      {"Unlocked area: Start block", 512},
      {"OS: Start block", 7},
      {"OS: Number of blocks", 9}},
     kBad},
    {"Gbbm2Upcb",
     28,
     16,
     {{"RBA area: Start block", 4000},
      {"RBA area: Number of blocks", 96},
      {"UBA area: Start block", 0},
      {"Unlocked area: Start block", 512},
      {"OS: Start block", 7},
      {"OS: Number of blocks", 9},
      {"LPCB location in image file", 0}},
     kBad},
    {"Gbbm2Accelerated",
     33,
     16,
     {{"RBA area: Start block", 4000},
      {"RBA area: Number of blocks", 96},
      {"UBA area: Start block", 0},
      {"Unlocked area: Start block", 512},
      {"OS: Start block", 7},
      {"OS: Number of blocks", 9}},
     kBad,
     0,
     Fpga::Accelerated},
    {"Gbbm22", 95, 16, Gbbm22Settings(), kBad},
    {"Gbbm22Amax", 112, 16, Gbbm22Settings(), kBad},
    {"Gbbm22Pia",
     77,
     16,
     {{"RBA area: Start block", 4000},
      {"RBA area: Number of blocks", 96},
      {"UBA area: Start block", 0},
      {"Unlocked area: Start block", 512},
      {"Partition 1 ID", 1},
      {"Partition 1 Attribute", 0},
      {"Partition 1 Start", 0},
      {"Partition 1 Length", 512},
      {"Partition Table Format start size", 0}},
     kBad},
    {"Gbbm2Xsr",
     262,
     16,
     {{"RBA area: Start block", 4000},
      {"RBA area: Number of blocks", 96},
      {"UBA area: Start block", 0},
      {"Unlocked area: Start block", 512},
      {"Partition 1 ID", 1},
      {"Partition 1 Attribute", 0},
      {"Partition 1 Start", 0},
      {"Partition 1 Length", 512},
      {"Partition Table Format start size", 0}},
     kBad},
    // Boot loader in blocks 0 and 1, padding for the bad blocks up to 7.
    {"AdiXsr",
     172,
     16,
     {{"RBA area: Start block", 4000},
      {"RBA area: Number of blocks", 96},
      {"Unlocked area: Start block", 512},
      {"BootCode SizeBlock", 2},
      {"Partition Table Format start size", 0}},
     kBad},
    {"Hyundai", 218, 12, {}, kBad},
    {"MtkWsp", 148, 12, {{"Bad Block Table Size", 20}, {"Bit Mask Table Size", 512}}, kBad},
    {"Gbbm2TopBad", 33, 16, Gbbm2Settings(), kBadTop},
    {"Gbbm22TopBad", 95, 16, Gbbm22Settings(), kBadTop},
    {"MtkWspTopBad", 148, 12, {{"Bad Block Table Size", 20}, {"Bit Mask Table Size", 512}}, kBadTop},
    {"HyundaiTopBad", 218, 12, {}, kBadTop, 0x5},
    {"FileSystemStyle", 11, 12, {}, kBad},
    {"SamsungWinCE", 16, 12, {}, kBad},
    {"RbaLge25", 275, 12, {}, kBad},
    // Its table chunk puts 00h in spare byte 0 of block 0's page 0, where
    // the mark check of the image would refuse it; its 64 list slots lie
    // over image bytes that the target leaves erased.
    {"LexmarkRba",
     222,
     12,
     {{"Lex: Manufactory ID", 0x2C},
      {"Lex: Device ID", 0xBC},
      {"Lex: Number of Reserved blocks", 64},
      {"Check BB Marker In DataFile", 0}},
     kBad,
     0,
     Fpga::Standard,
     {{{0, 63, 1024, 256}}}},
    {"MotorolaNand",
     174,
     12,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 0}, {"Bad Block Mark Masks", 2}},
     kBad},
    {"DatalightV3", 76, 12, {}, kBad},
    {"HccEffs", 166, 12, {}, kBad},
    {"Monahans", 108, 12, {{"MON: Number of Reserved blocks", 16}}, kBad},
    // On-chip ECC from a block on: the switch waits for the page before,
    // whose program is still running when the block starts.
    {"MonahansInternalEccV2", 233, 12, {{"MON: Number of Reserved blocks", 16}}, kBad},
    {"MonahansFx41Mix", 236, 12, {{"MON: Number of Reserved blocks", 16}}, kBad},
    {"DatalightV41Omap", 212, 12, {}, kBad},
    // DUT 0 has a bad block among the header copies, where none is allowed.
    {"Icera", 152, 12, {}, kBad, 0x1},
    {"GenericMPF", 116, 16, QmpParts({{{0, 3, 3}}, {{4, 9, 4}}, {{10, 15, 5}}}), kBad},
    {"DatalightV33", 206, 12, {}, kBad},
    {"DatalightV41", 210, 12, {}, kBad},
    // DUTs 1 and 2 have more bad blocks in the first boot image than its
    // padding allows.
    {"TiXloaderFfx3", 141, 12, {}, kBad, 0x6},
    // Its two map blocks past the short image.
    {"TdHiffs", 214, 12, {}, kBad},
    {"QualcommEfs", 9, 12, {}, kBad},
    {"LinuxBbt", 160, 16, QmpParts({{{0, 7, 6}}, {{8, 15, 6}}}), kBad},
};

INSTANTIATE_TEST_SUITE_P(Table, SchemeJobs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- A raise in each phase, then a clean board ------------------------------
//
// A raise may come in the middle of an operation, with the accelerator's
// switch masks loaded or a page of the state machine under way. Whatever the
// phase, the raise must leave the FPGA in its defaults: power-down then
// reaches the devices without a register access the board cannot serve, and
// a following job on the same programmer lays its image out as usual. Erase
// and read drive the standard path only, and nothing in them raises on a
// sound device; the phases below are those a raise can leave mid-way.

enum class Phase { Initialize, PowerUp, Blank, Program, Verify };

const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::Initialize:
      return "initialize";
    case Phase::PowerUp:
      return "power-up";
    case Phase::Blank:
      return "blank";
    case Phase::Program:
      return "program";
    case Phase::Verify:
      return "verify";
  }
  return "?";
}

struct RaiseCase {
  const char* name;
  uint32_t scheme;
  std::vector<Setting> settings;
  Fpga fpga;
  uint32_t imageBlocks;
  Phase phase;          // where the raise comes
  bool memFail;         // the first host allocation of that phase fails
  bool skipProgram;     // verify the erased devices
  uint32_t code;        // the raise's code
  const char* message;  // the start of its text
};

void PrintTo(const RaiseCase& c, std::ostream* os) {
  *os << c.name;
}

// Nine one-block partitions, contiguous from block 0 (scheme 267).
std::vector<Setting> NineParts() {
  std::vector<Setting> s;
  for (uint32_t k = 1; k <= 9; ++k) {
    const std::string n = "QMP Partition " + std::to_string(k) + " ";
    s.emplace_back(n + "Start", k - 1);
    s.emplace_back(n + "End", k - 1);
    s.emplace_back(n + "Length", 1);
  }
  return s;
}

class RaiseJobs : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseJobs, RaiseLeavesTheFpgaInItsDefaultsAndTheBoardClean) {
  const RaiseCase& c = GetParam();
  sim::Programmer prog(BoardFor(c.fpga));
  for (int d = 0; d < 4; ++d) {
    sim::NandConfig nc = prog.Device(d).Config();
    nc.factory_bad = kBad[d];
    prog.Device(d).Configure(nc);
  }
  sim::SimHost& host = prog.Host();
  sim::Board& board = prog.Board();
  host.SettingSet("Bad block handling type", c.scheme);
  for (const Setting& s : c.settings) host.SettingSet(s.first, s.second);
  std::vector<uint8_t> image = Image(c.imageBlocks, 0xFA11 + c.scheme);
  host.ImageSet(image);
  host.JobParamStrSet(kJobParamImageSize, std::to_string(image.size()));
  host.JobTypeSet(1);
  host.SectorSelectAll(1, false);
  host.SectorSelectAll(2, false);
  for (uint32_t b = 0; b < c.imageBlocks; ++b) host.SectorSelect(1, b, true);

  FlashAlg* handle = sim::ModuleLoader::Handshake(&host);
  ASSERT_NE(handle, nullptr);
  struct Teardown {
    ~Teardown() { sim::ModuleLoader::Destroy(); }
  } teardown;
  StdNand* alg = static_cast<StdNand*>(FlashAlg64::FromHandle(handle));
  AlgImagePaging* paging = FlashAlg64::FromHandle(handle)->ImagePaging();

  bool stream = false;
  auto slice = [&](int (AlgImagePaging::*op)(ImagePageInfo&)) {
    std::vector<uint8_t> buf = image;
    ImagePageInfo info = SliceOf(buf.data(), 0, c.imageBlocks, stream ? kXferModeStream : kXferModePaged);
    return (paging->*op)(info);
  };
  // The phases in the host's order, up to the first raise.
  const std::vector<std::pair<Phase, std::function<void()>>> phases = {
      {Phase::Initialize,
       [&] {
         alg->Initialize();
         stream = paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr);
       }},
      {Phase::PowerUp, [&] { alg->PowerUp(); }},
      {Phase::Blank,
       [&] {
         host.CurOpSet(AlgorithmTypes::ERASE);
         EXPECT_EQ(alg->Erase(), 0);
         host.CurOpSet(AlgorithmTypes::BLANKCHECK);
         EXPECT_EQ(alg->BlankCheck(), 0);
       }},
      {Phase::Program,
       [&] {
         if (c.skipProgram) return;
         host.CurOpSet(AlgorithmTypes::PROGRAM);
         EXPECT_EQ(slice(&AlgImagePaging::Program), 0);
       }},
      {Phase::Verify,
       [&] {
         host.CurOpSet(AlgorithmTypes::VERIFY);
         EXPECT_EQ(slice(&AlgImagePaging::Verify), 0);
       }},
  };
  std::optional<sim::HostRaise> raised;
  Phase at = Phase::Initialize;
  for (const auto& [phase, run] : phases) {
    at = phase;
    // Only the blank check's allocation is aimed at; erase takes none.
    if (c.memFail && phase == c.phase) host.MemFailNth(1);
    try {
      run();
    } catch (const sim::HostRaise& r) {
      raised = r;
      break;
    }
  }
  ASSERT_TRUE(raised.has_value()) << "no raise";
  EXPECT_EQ(PhaseName(at), std::string(PhaseName(c.phase)));
  EXPECT_EQ(raised->code, c.code) << raised->what();
  EXPECT_EQ(raised->message.rfind(c.message, 0), 0u) << raised->message;

  // The raise left the FPGA to the standard path.
  EXPECT_FALSE(board.SwitchMasksLoaded());
  EXPECT_FALSE(board.SmBusy());
  // Power-down frames every job the algorithm was initialised for.
  if (c.phase != Phase::Initialize) {
    try {
      alg->PowerDown();
    } catch (const sim::HostRaise& r) {
      ADD_FAILURE() << "power-down raised " << r.what();
    }
    for (int d = 0; d < 4; ++d) EXPECT_FALSE(prog.Device(d).Powered()) << "DUT " << d;
  }
  EXPECT_EQ(board.FaultCount(), 0u) << (board.Faults().empty() ? ""
                                                               : sim::FaultKindName(board.Faults()[0].kind));

  // A raise after power-up leaves the object ready for the next job on
  // the same board: power-up scans the devices again, the ID check reads
  // every socket, and power-down is clean.
  if (c.phase > Phase::PowerUp) {
    const size_t reportsBefore = host.FailReports().size();
    try {
      alg->PowerUp();
      host.CurOpSet(AlgorithmTypes::IDCHECK);
      EXPECT_TRUE(alg->IDCheck());
      alg->PowerDown();
    } catch (const sim::HostRaise& r) {
      ADD_FAILURE() << "the next job raised " << r.what();
    }
    EXPECT_EQ(host.FailReports().size(), reportsBefore) << "a socket failed in the next job";
    EXPECT_EQ(board.FaultCount(), 0u);
  }
}

const RaiseCase kRaiseCases[] = {
    {"InitializeGeometry",
     177,
     {},
     Fpga::Accelerated,
     12,
     Phase::Initialize,
     false,
     false,
     40,
     "Skip_MX51 needs pages of 4096 + 224 bytes"},
    {"PowerUpHeader",
     267,
     {},
     Fpga::Accelerated,
     12,
     Phase::PowerUp,
     false,
     false,
     40,
     "QMP Partition 1 Start is not set"},
    {"BlankMemoryWithMasksLoaded",
     1,
     {},
     Fpga::Accelerated,
     12,
     Phase::Blank,
     true,
     false,
     553,
     "No Enough Memory!"},
    {"ProgramStreamingPerSocketPage",
     108,
     {{"MON: Number of Reserved blocks", 8}},
     Fpga::Streaming,
     12,
     Phase::Program,
     false,
     false,
     552,
     "TW not compatible with this BBM"},
    {"ProgramImageMarkAccelerated", 267, NineParts(), Fpga::Accelerated, 9, Phase::Program, false, false, 553,
     "Datafile has invalid bad block mark: blk=0, page=0"},
    {"ProgramImageMarkStreaming", 267, NineParts(), Fpga::Streaming, 9, Phase::Program, false, false, 552,
     "TW not compatible with this BBM"},
    {"ProgramImageMarkStandard",
     222,
     {{"Lex: Manufactory ID", 0x2C}, {"Lex: Device ID", 0xBC}, {"Lex: Number of Reserved blocks", 64}},
     Fpga::Standard,
     12,
     Phase::Program,
     false,
     false,
     553,
     "Datafile has invalid bad block mark: blk=0, page=0"},
    {"VerifyStreamingPerSocketPage",
     108,
     {{"MON: Number of Reserved blocks", 8}},
     Fpga::Streaming,
     12,
     Phase::Verify,
     false,
     true,
     552,
     "TW not compatible with this BBM"},
};

INSTANTIATE_TEST_SUITE_P(Table, RaiseJobs, ::testing::ValuesIn(kRaiseCases),
                         [](const ::testing::TestParamInfo<RaiseCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
