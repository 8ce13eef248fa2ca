// The simulated NAND device driven one bus cycle at a time, as the simulated
// FPGA drives it: commands with their status, array semantics, aborted
// sequences, pins, features and on-chip ECC, OTP, factory marks, faults,
// virtual time, persistence and the raw dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/nand/NandDevice.h"
#include "sim/nand/NandPagePool.h"

namespace sim {
namespace {

using Page = std::vector<uint16_t>;
constexpr uint32_t kWords = NandDevice::kPageWords;
constexpr uint32_t kMain = NandDevice::kMainWords;

Page Pattern(uint32_t seed) {
  Page p(kWords);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& w : p) {
    s = s * 1103515245u + 12345u;
    w = static_cast<uint16_t>(s >> 13);
  }
  return p;
}

std::string TempPath(const char* name) {
  // The process id keeps test runs of several build trees apart.
  return std::string(::testing::TempDir()) + "simnand_" + name + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(::getpid());
}

class NandTest : public ::testing::Test {
 public:
  explicit NandTest(const NandConfig& cfg = NandConfig{}) : dev(clock, cfg) {}

  void Cmd(uint8_t c) { dev.CommandCycle(c); }
  void Addr(uint32_t block, uint32_t page, uint32_t col = 0) {
    const uint32_t row = block * 64 + page;
    dev.AddressCycle(static_cast<uint8_t>(col));
    dev.AddressCycle(static_cast<uint8_t>(col >> 8));
    dev.AddressCycle(static_cast<uint8_t>(row));
    dev.AddressCycle(static_cast<uint8_t>(row >> 8));
    dev.AddressCycle(static_cast<uint8_t>(row >> 16));
  }
  // Waits for the operation's end; a stuck device gets 1 ms.
  void Wait() {
    const uint64_t t = dev.BusyUntilNs();
    if (t == ~uint64_t{0})
      clock.AdvanceNs(1000000);
    else
      clock.AdvanceTo(t);
  }
  uint8_t Status() {
    Cmd(0x70);
    return static_cast<uint8_t>(dev.DataOut());
  }
  Page Out(uint32_t n = kWords) {
    Page p(n);
    for (auto& w : p) w = dev.DataOut();
    return p;
  }
  // Page read as the algorithm does it: 00h, address, 30h, status polls, 00h.
  Page Read(uint32_t block, uint32_t page, uint32_t col = 0, uint8_t cmd = 0x00) {
    Cmd(cmd);
    Addr(block, page, col);
    Cmd(0x30);
    Wait();
    last_status = Status();
    Cmd(0x00);
    return Out(kWords - col);
  }
  uint8_t Program(uint32_t block, uint32_t page, const Page& data, uint32_t col = 0, uint8_t cmd = 0x80) {
    Cmd(cmd);
    Addr(block, page, col);
    for (uint16_t w : data) dev.DataIn(w);
    Cmd(0x10);
    Wait();
    return Status();
  }
  uint8_t Erase(uint32_t block, uint32_t page = 0) {
    const uint32_t row = block * 64 + page;
    Cmd(0x60);
    for (int i = 0; i < 3; ++i) dev.AddressCycle(static_cast<uint8_t>(row >> (8 * i)));
    Cmd(0xD0);
    Wait();
    return Status();
  }
  void SetFeature(uint8_t addr, uint8_t p1, uint8_t p2 = 0, uint8_t p3 = 0, uint8_t p4 = 0) {
    Cmd(0xEF);
    dev.AddressCycle(addr);
    for (uint8_t p : {p1, p2, p3, p4}) dev.DataIn(p);
    Wait();
  }
  std::vector<uint16_t> GetFeature(uint8_t addr) {
    Cmd(0xEE);
    dev.AddressCycle(addr);
    Wait();
    return Out(4);
  }
  Page Raw(uint32_t block, uint32_t page) {
    Page p(kWords);
    dev.ReadPageRaw(block, page, p.data());
    return p;
  }

  SimClock clock;
  NandDevice dev;
  uint8_t last_status = 0;
};

// --- Status, reset, identity ---

TEST_F(NandTest, ResetAndLiveStatus) {
  EXPECT_EQ(Status(), 0xE0);
  Cmd(0xFF);
  EXPECT_FALSE(dev.Ready());
  EXPECT_EQ(dev.BusyUntilNs(), 5000u);
  Cmd(0x70);
  EXPECT_EQ(dev.DataOut(), 0x0080);  // busy: RDY and ARDY clear, byte in the low half
  clock.AdvanceNs(4999);
  EXPECT_EQ(dev.DataOut(), 0x0080);
  clock.AdvanceNs(1);
  EXPECT_EQ(dev.DataOut(), 0x00E0);  // live: no new command needed
  EXPECT_TRUE(dev.Ready());
  EXPECT_EQ(dev.BusyUntilNs(), 0u);

  // A reset aborts an erase: busy for the abort time only, status clean.
  Cmd(0x60);
  for (int i = 0; i < 3; ++i) dev.AddressCycle(0);
  Cmd(0xD0);
  EXPECT_EQ(Status(), 0x80);
  Cmd(0xFF);
  EXPECT_EQ(dev.BusyUntilNs(), clock.NowNs() + dev.Config().timing.reset_busy_ns);
  Wait();
  EXPECT_EQ(Status(), 0xE0);
}

TEST_F(NandTest, ReadIdDefaultAndConfigured) {
  Cmd(0x90);
  dev.AddressCycle(0x00);
  EXPECT_EQ(Out(5), (std::vector<uint16_t>{0x2C, 0xBC, 0x90, 0x55, 0x56}));
  // Reading the ID changes nothing else: a status read follows normally.
  EXPECT_EQ(Status(), 0xE0);

  dev.SetId({0x98, 0xDC});  // a wrong-device socket
  Cmd(0x90);
  dev.AddressCycle(0x00);
  EXPECT_EQ(Out(3), (std::vector<uint16_t>{0x98, 0xDC, 0x00}));
  Cmd(0x90);
  dev.AddressCycle(0x20);
  EXPECT_EQ(Out(4), (std::vector<uint16_t>{'O', 'N', 'F', 'I'}));
}

// --- Array semantics ---

TEST_F(NandTest, ProgramAndsIntoArrayAndKeepsUnwrittenColumns) {
  const Page a = Pattern(1), b = Pattern(2);
  EXPECT_EQ(Program(7, 3, a), 0xE0);
  EXPECT_EQ(Read(7, 3), a);
  EXPECT_EQ(last_status, 0xE0);

  // A second program ANDs (bits only go from 1 to 0).
  EXPECT_EQ(Program(7, 3, b), 0xE0);
  Page both(kWords);
  for (uint32_t i = 0; i < kWords; ++i) both[i] = a[i] & b[i];
  EXPECT_EQ(Read(7, 3), both);

  // A partial program from column 100 leaves the other columns as they are
  // (80h presets the register to all ones).
  const Page zeros(8, 0x0000);
  Program(7, 4, zeros, 100);
  const Page r = Read(7, 4);
  for (uint32_t i = 0; i < kWords; ++i) EXPECT_EQ(r[i], (i >= 100 && i < 108) ? 0 : 0xFFFF) << i;

  // A read from a column delivers from there; past the page end FFFFh.
  const Page tail = Read(7, 3, 1050);
  EXPECT_EQ(tail, Page(both.begin() + 1050, both.end()));
  EXPECT_EQ(dev.DataOut(), 0xFFFF);
  // Row bits above the device size are ignored.
  EXPECT_EQ(Read(7 + 4096, 3), both);
}

TEST_F(NandTest, EraseClearsWholeBlockWhateverThePageBits) {
  for (uint32_t p : {0u, 5u, 63u}) Program(9, p, Pattern(p));
  Program(10, 0, Pattern(99));
  EXPECT_EQ(dev.StoredPages(), 4u);
  EXPECT_EQ(Erase(9, 17), 0xE0);  // page bits of the row are ignored
  for (uint32_t p : {0u, 5u, 63u}) EXPECT_EQ(Read(9, p), Page(kWords, 0xFFFF));
  EXPECT_EQ(Read(10, 0), Pattern(99));
  EXPECT_EQ(dev.StoredPages(), 1u);  // erased pages use no memory
  EXPECT_EQ(dev.EraseCount(9), 1u);
  EXPECT_EQ(dev.EraseCount(10), 0u);
}

TEST_F(NandTest, PlainReadCommandAfterStatusReturnsToDataAtColumn) {
  const Page a = Pattern(3);
  Program(1, 1, a);
  Cmd(0x00);
  Addr(1, 1, 10);
  Cmd(0x30);
  EXPECT_EQ(Status(), 0x80);
  Wait();
  EXPECT_EQ(dev.DataOut(), 0x00E0);
  Cmd(0x00);
  EXPECT_EQ(Out(2), Page(a.begin() + 10, a.begin() + 12));
  // Status again, then 00h: the column pointer kept its place.
  EXPECT_EQ(Status(), 0xE0);
  Cmd(0x00);
  EXPECT_EQ(dev.DataOut(), a[12]);
}

TEST_F(NandTest, BlockTransfersMatchSingleCycles) {
  const Page a = Pattern(4);
  Cmd(0x80);
  Addr(2, 2);
  dev.DataInBlock(a.data(), 1000);
  dev.DataInBlock(a.data() + 1000, kWords - 1000);
  Cmd(0x10);
  Wait();
  Cmd(0x00);
  Addr(2, 2);
  Cmd(0x30);
  Wait();
  Page r(kWords + 2);
  dev.DataOutBlock(r.data(), kWords + 2);  // runs over the end: FFFFh
  EXPECT_EQ(Page(r.begin(), r.begin() + kWords), a);
  EXPECT_EQ(r[kWords], 0xFFFF);
}

// A read leaves the register holding the page as it was read: changes to
// the stored page (or its going away) after the read do not reach words
// still to be read, with the page read in place or copied (ECC on, OTP).
TEST_F(NandTest, RegisterKeepsThePageReadWhateverHappensToItAfterwards) {
  struct Case {
    const char* name;
    bool stored;  // the page read holds data (else it is erased)
    bool ecc;
    void (*change)(NandTest&);
  };
  const Case cases[] = {
      {"Erase", true, false, [](NandTest& t) { t.Erase(4); }},
      {"EraseThenReuse", true, false,
       [](NandTest& t) {
         t.Erase(4);
         t.dev.WritePageRaw(9, 9, Pattern(77).data());  // may take the freed page
       }},
      {"ProgramDirect", true, false,
       [](NandTest& t) { t.dev.ProgramPageDirect(4, 2, Page(kWords, 0).data(), false); }},
      {"WriteRaw", true, false, [](NandTest& t) { t.dev.WritePageRaw(4, 2, Pattern(78).data()); }},
      {"FlipBit", true, false, [](NandTest& t) { t.dev.FlipStoredBit(4, 2, 600, 3); }},
      {"InjectFlips", true, false, [](NandTest& t) { t.dev.InjectBitFlips(4, 2, 9, 5); }},
      {"WriteRawErased", false, false, [](NandTest& t) { t.dev.WritePageRaw(4, 2, Pattern(79).data()); }},
      {"EraseWithEcc", true, true, [](NandTest& t) { t.Erase(4); }},
      {"LoadOther", true, false,
       [](NandTest& t) {
         const std::string path = TempPath("other");
         {
           SimClock c;
           NandDevice other(c);
           other.WritePageRaw(4, 2, Pattern(80).data());
           ASSERT_TRUE(other.Save(path));
         }
         ASSERT_TRUE(t.dev.Load(path));
         std::remove(path.c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev.Configure(NandConfig{});
    Page want(kWords, 0xFFFF);
    if (c.ecc) SetFeature(0x90, 0x08);
    if (c.stored) {
      Program(4, 2, Pattern(12));
      want = Raw(4, 2);  // with its parity when ECC is on
    }
    Read(4, 2, 0);
    // Read again, stop after 100 words, change the store, then go on.
    Cmd(0x00);
    Addr(4, 2, 0);
    Cmd(0x30);
    Wait();
    Cmd(0x00);
    Page got = Out(100);
    c.change(*this);
    Cmd(0x00);  // back to data output at the column reached
    const Page rest = Out(kWords - 100);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, want);
  }
}

// 80h/A0h preset the register to all ones: what the data-in does not write
// reads FFFFh, whatever the register held before, however the data comes in
// and whatever ends the sequence.
TEST_F(NandTest, ProgramPresetCoversWhatDataInLeaves) {
  struct Case {
    const char* name;
    uint32_t col;
    std::vector<uint32_t> pieces;  // data-in runs in order, in words
    bool blocks;                   // runs through DataInBlock (else single cycles)
    uint8_t end;                   // 10h programs; else 70h or FFh and the register is read back
  };
  const Case cases[] = {
      {"Whole", 0, {kWords}, true, 0x10},       {"WholeSingle", 0, {kWords}, false, 0x10},
      {"Main", 0, {kMain}, true, 0x10},         {"Middle", 100, {8}, true, 0x10},
      {"Pieces", 30, {5, 1, 200}, true, 0x10},  {"PastEnd", 1050, {20}, true, 0x10},
      {"ColumnOutside", 2000, {4}, true, 0x10}, {"NoData", 0, {}, true, 0x10},
      {"StatusThenRead", 40, {10}, true, 0x70}, {"ResetThenRead", 40, {10}, false, 0xFF},
  };
  const Page old = Pattern(21), data = Pattern(22);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev.Configure(NandConfig{});
    Program(6, 0, old);  // the register holds these words now
    Read(6, 0);
    Cmd(0x80);
    Addr(6, 1, c.col);
    Page want(kWords, 0xFFFF);
    uint32_t at = c.col, from = 0;
    for (uint32_t n : c.pieces) {
      if (c.blocks) {
        dev.DataInBlock(data.data() + from, n);
      } else {
        for (uint32_t i = 0; i < n; ++i) dev.DataIn(data[from + i]);
      }
      for (uint32_t i = 0; i < n; ++i)
        if (at + i < kWords) want[at + i] = data[from + i];
      at += n;
      from += n;
    }
    Cmd(c.end);
    if (c.end == 0x10) {
      Wait();
      EXPECT_EQ(Raw(6, 1), want);
      continue;
    }
    Wait();
    // The register from the column the data-in reached: the rest of the preset.
    Cmd(0x00);
    const Page tail = Out(at < kWords ? kWords - at : 0);
    EXPECT_EQ(tail, Page(want.begin() + std::min(at, kWords), want.end()));
    EXPECT_FALSE(dev.PageStored(6, 1));
  }
}

// Address cycles given as one run act as the same cycles one at a time,
// whatever sequence is open and however the run is split.
TEST(NandAddressRunTest, SameAsSingleCycles) {
  struct Case {
    const char* name;
    uint8_t cmd;                 // opens the sequence
    std::vector<uint8_t> bytes;  // the address cycles
    std::vector<uint32_t> runs;  // how they are split into runs
    uint8_t confirm;             // 0: none
    bool chip_off;               // chip enable high during the address cycles
  };
  const uint8_t row = 3 * 64 + 2;
  const Case cases[] = {
      {"ReadWhole", 0x00, {4, 0, row, 0, 0}, {5}, 0x30, false},
      {"ReadSplit", 0x00, {4, 0, row, 0, 0}, {2, 3}, 0x30, false},
      {"ReadExtraCycles", 0x00, {4, 0, row, 0, 0, 9, 9}, {4, 3}, 0x30, false},
      {"ReadShort", 0x00, {4, 0, row}, {3}, 0x30, false},
      {"ProgramWhole", 0x80, {7, 0, row + 1, 0, 0}, {5}, 0x10, false},
      {"ProgramSplit", 0x80, {7, 0, row + 1, 0, 0}, {1, 1, 3}, 0x10, false},
      {"ProgramExtraCycle", 0x80, {7, 0, row + 1, 0, 0, 1}, {6}, 0x10, false},
      {"Erase", 0x60, {row, 0, 0, 5}, {2, 2}, 0xD0, false},
      {"ReadId", 0x90, {0x20}, {1}, 0, false},
      {"GetFeature", 0xEE, {0x90}, {1}, 0, false},
      {"NoSequence", 0x70, {1, 2, 3}, {3}, 0, false},
      {"ChipOff", 0x00, {4, 0, row, 0, 0}, {5}, 0x30, true},
  };
  const Page data = Pattern(31);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimClock clock;
    NandDevice single(clock), runs(clock);
    std::vector<Page> out;
    for (NandDevice* d : {&single, &runs}) {
      d->WritePageRaw(3, 2, data.data());
      d->CommandCycle(c.cmd);
      if (c.chip_off) d->SetChipEnable(false);
      if (d == &single) {
        for (uint8_t b : c.bytes) d->AddressCycle(b);
      } else {
        uint32_t at = 0;
        for (uint32_t n : c.runs) {
          d->AddressCycles(c.bytes.data() + at, n);
          at += n;
        }
      }
      d->SetChipEnable(true);
      for (uint32_t i = 0; i < 4; ++i) d->DataIn(data[i + 500]);
      if (c.confirm) d->CommandCycle(c.confirm);
      clock.AdvanceTo(std::max(clock.NowNs(), d->BusyUntilNs()));
      Page o;
      o.push_back(d->Status());
      if (c.cmd == 0x00) d->CommandCycle(0x00);
      for (int i = 0; i < 6; ++i) o.push_back(d->DataOut());
      for (uint32_t r : {uint32_t{row}, uint32_t{row + 1}}) {
        Page raw(kWords);
        d->ReadPageRaw(r / 64, r % 64, raw.data());
        o.insert(o.end(), raw.begin(), raw.end());
      }
      o.push_back(static_cast<uint16_t>(d->Stats().pages_read));
      o.push_back(static_cast<uint16_t>(d->Stats().pages_programmed));
      o.push_back(static_cast<uint16_t>(d->Stats().blocks_erased));
      out.push_back(o);
    }
    EXPECT_EQ(out[0], out[1]);
  }
}

// --- Aborted and stray sequences leave no error state ---

struct AbortCase {
  const char* name;
  void (*run)(NandTest& t);
};

class NandAbortTest : public NandTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(NandAbortTest, LeavesDeviceUsable) {
  const Page a = Pattern(5);
  Program(3, 0, a);
  GetParam().run(*this);
  // Nothing changed, and a normal program, read and erase all work.
  EXPECT_EQ(Raw(3, 0), a);
  EXPECT_EQ(Raw(4, 0), Page(kWords, 0xFFFF));
  EXPECT_EQ(Status() & 0x61, 0x60);
  EXPECT_EQ(Program(4, 0, Pattern(6)), 0xE0);
  EXPECT_EQ(Read(4, 0), Pattern(6));
  EXPECT_EQ(Read(3, 0), a);
  EXPECT_EQ(Erase(4), 0xE0);
}

const AbortCase kAbortCases[] = {
    {"ReadSetupNeverConfirmed",
     [](NandTest& t) {
       t.dev.CommandCycle(0x00);
       for (int i = 0; i < 5; ++i) t.dev.AddressCycle(0);
       t.dev.CommandCycle(0x70);
       t.dev.DataOut();
       t.dev.CommandCycle(0x00);
       t.dev.DataOut();
     }},
    {"ProgramAbortedByNewCommand",
     [](NandTest& t) {
       t.dev.CommandCycle(0x80);
       for (int i = 0; i < 5; ++i) t.dev.AddressCycle(i == 2 ? 0 : 0);
       t.dev.DataIn(0);
       t.dev.CommandCycle(0x00);  // new sequence: the program is dropped
       t.dev.CommandCycle(0x10);
     }},
    {"ProgramConfirmWithoutAddress",
     [](NandTest& t) {
       t.dev.CommandCycle(0x80);
       t.dev.AddressCycle(0);
       t.dev.DataIn(0);
       t.dev.CommandCycle(0x10);
     }},
    {"EraseAbortedByStatus",
     [](NandTest& t) {
       t.dev.CommandCycle(0x60);
       for (int i = 0; i < 3; ++i) t.dev.AddressCycle(i == 0 ? 3 * 64 : 0);
       t.dev.CommandCycle(0x70);
       t.dev.CommandCycle(0xD0);
     }},
    {"StrayCycles",
     [](NandTest& t) {
       for (int i = 0; i < 10; ++i) t.dev.DataIn(0);
       t.dev.AddressCycle(0x12);
       t.dev.CommandCycle(0x10);
       t.dev.CommandCycle(0xD0);
       t.dev.CommandCycle(0x30);
       t.dev.CommandCycle(0x42);  // unknown command
       for (int i = 0; i < 10; ++i) t.dev.DataOut();
     }},
    {"FeatureSequenceCutShort",
     [](NandTest& t) {
       t.dev.CommandCycle(0xEF);
       t.dev.AddressCycle(0x90);
       t.dev.DataIn(0x08);
       t.dev.CommandCycle(0xFF);
       t.Wait();
     }},
};

INSTANTIATE_TEST_SUITE_P(Sequences, NandAbortTest, ::testing::ValuesIn(kAbortCases),
                         [](const ::testing::TestParamInfo<AbortCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(NandTest, CutShortFeatureSequenceChangesNoFeature) {
  Cmd(0xEF);
  dev.AddressCycle(0x90);
  dev.DataIn(0x08);
  Cmd(0x70);
  EXPECT_FALSE(dev.EccEnabled());
}

// --- Pins ---

TEST_F(NandTest, ChipEnableHighIgnoresCyclesButKeepsOperationAndPointer) {
  const Page a = Pattern(7);
  Program(5, 5, a);
  Cmd(0x00);
  Addr(5, 5);
  Cmd(0x30);
  Wait();
  Cmd(0x00);
  EXPECT_EQ(Out(3), Page(a.begin(), a.begin() + 3));
  dev.SetChipEnable(false);
  EXPECT_EQ(dev.DataOut(), 0xFFFF);
  Cmd(0xFF);
  Cmd(0x60);
  dev.DataIn(0);
  EXPECT_TRUE(dev.Ready());
  dev.SetChipEnable(true);
  EXPECT_EQ(Out(2), Page(a.begin() + 3, a.begin() + 5));

  // Chip enable high during an erase does not abort it.
  Cmd(0x60);
  for (uint8_t b : {uint8_t(5 * 64), uint8_t(1), uint8_t(0)}) dev.AddressCycle(b);
  Cmd(0xD0);
  dev.SetChipEnable(false);
  EXPECT_FALSE(dev.Ready());
  Wait();
  dev.SetChipEnable(true);
  EXPECT_EQ(Status(), 0xE0);
  EXPECT_EQ(Raw(5, 5), Page(kWords, 0xFFFF));
}

TEST_F(NandTest, WriteProtectRefusesProgramAndErase) {
  const Page a = Pattern(8);
  Program(6, 0, a);
  dev.SetWriteProtect(true);
  EXPECT_EQ(Status(), 0x60);
  EXPECT_EQ(Program(6, 1, a), 0x60);
  EXPECT_EQ(Erase(6), 0x60);
  EXPECT_EQ(Raw(6, 0), a);
  EXPECT_FALSE(dev.PageStored(6, 1));
  EXPECT_EQ(Read(6, 0), a);  // reads still work
  dev.SetWriteProtect(false);
  EXPECT_EQ(Erase(6), 0xE0);
}

TEST_F(NandTest, PowerCycleLosesVolatileStateOnly) {
  const Page a = Pattern(9);
  Program(8, 8, a);
  SetFeature(0x90, 0x08);
  SetFeature(0x80, 0x12, 0x34);
  Cmd(0xFF);
  Wait();
  EXPECT_TRUE(dev.EccEnabled());  // features survive a reset
  EXPECT_EQ(GetFeature(0x80), (std::vector<uint16_t>{0x12, 0x34, 0, 0}));
  dev.SetPower(false);
  EXPECT_EQ(dev.DataOut(), 0xFFFF);
  dev.SetPower(true);
  EXPECT_FALSE(dev.EccEnabled());
  EXPECT_EQ(GetFeature(0x80), (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(Raw(8, 8), a);
}

// --- Virtual time ---

struct TimeCase {
  const char* name;
  bool max;
  bool ecc;
  uint64_t read, program, erase;
};

class NandTimeTest : public NandTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(NandTimeTest, OperationsBusyForTheirTimes) {
  const TimeCase& c = GetParam();
  dev.SetTiming(c.max ? NandTiming::Maximum() : NandTiming::Typical());
  if (c.ecc) SetFeature(0x90, 0x08);
  struct Op {
    uint64_t expect;
    void (*start)(NandTest&);
  };
  const Op ops[] = {
      {c.read,
       [](NandTest& t) {
         t.Cmd(0x00);
         t.Addr(1, 0);
         t.Cmd(0x30);
       }},
      {c.program,
       [](NandTest& t) {
         t.Cmd(0x80);
         t.Addr(1, 0);
         t.dev.DataIn(0);
         t.Cmd(0x10);
       }},
      {c.erase,
       [](NandTest& t) {
         t.Cmd(0x60);
         for (uint8_t b : {uint8_t(64), uint8_t(0), uint8_t(0)}) t.dev.AddressCycle(b);
         t.Cmd(0xD0);
       }},
  };
  for (const Op& op : ops) {
    clock.AdvanceNs(123);
    const uint64_t t0 = clock.NowNs();
    op.start(*this);
    EXPECT_EQ(dev.BusyUntilNs(), t0 + op.expect);
    // Only status and reset are taken while busy; the rest is ignored.
    Cmd(0x90);
    dev.AddressCycle(0);
    EXPECT_EQ(Status(), 0x80);
    clock.AdvanceTo(t0 + op.expect - 1);
    EXPECT_FALSE(dev.Ready());
    clock.AdvanceNs(1);
    EXPECT_TRUE(dev.Ready());
    EXPECT_EQ(dev.DataOut() & 0xFE, 0xE0);
  }
}

INSTANTIATE_TEST_SUITE_P(Timing, NandTimeTest,
                         ::testing::Values(TimeCase{"Typical", false, false, 25000, 200000, 700000},
                                           TimeCase{"TypicalEcc", false, true, 70000, 200000, 700000},
                                           TimeCase{"Maximum", true, false, 25000, 600000, 3000000}),
                         [](const ::testing::TestParamInfo<TimeCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(NandTest, StatisticsCountOperations) {
  Program(1, 0, Pattern(1));
  Read(1, 0);
  Erase(1);
  const NandStats& s = dev.Stats();
  EXPECT_EQ(s.pages_programmed, 1u);
  EXPECT_EQ(s.pages_read, 1u);
  EXPECT_EQ(s.blocks_erased, 1u);
  EXPECT_EQ(s.busy_ns, 200000u + 25000u + 700000u);
  EXPECT_GE(s.commands, 9u);
  EXPECT_EQ(s.ElapsedNs(), clock.NowNs());
}

// --- Features and on-chip ECC ---

TEST_F(NandTest, FeaturesStoreAndEccSwitch) {
  EXPECT_EQ(GetFeature(0x90), (std::vector<uint16_t>{0, 0, 0, 0}));
  SetFeature(0x90, 0x08);
  EXPECT_TRUE(dev.EccEnabled());
  EXPECT_EQ(GetFeature(0x90), (std::vector<uint16_t>{0x08, 0, 0, 0}));
  SetFeature(0x01, 0x05, 0x06, 0x07, 0x08);
  EXPECT_EQ(GetFeature(0x01), (std::vector<uint16_t>{5, 6, 7, 8}));
  SetFeature(0x90, 0x00);
  EXPECT_FALSE(dev.EccEnabled());
}

TEST_F(NandTest, EccProgramPlacesParityInDeviceOwnedSpareBytes) {
  SetFeature(0x90, 0x08);
  Page a = Pattern(10);
  Program(2, 0, a);
  const Page raw = Raw(2, 0);
  for (uint32_t i = 0; i < kWords; ++i) {
    const uint32_t sp = i - kMain;
    const bool parity = i >= kMain && (sp % 8) >= 4;  // spare bytes 8..15 of each quarter
    if (!parity) {
      EXPECT_EQ(raw[i], a[i]) << i;
    }
  }
  EXPECT_NE(Page(raw.begin() + kMain + 4, raw.begin() + kMain + 8),
            Page(a.begin() + kMain + 4, a.begin() + kMain + 8));
  // Read back with ECC on: clean, the host's words come back.
  const Page r = Read(2, 0);
  EXPECT_EQ(last_status, 0xE0);
  EXPECT_EQ(Page(r.begin(), r.begin() + kMain), Page(a.begin(), a.begin() + kMain));
}

struct FlipCase {
  const char* name;
  int flips[NandDevice::kEccSteps];  // bit errors per 512-byte step
  uint8_t status;                    // status after the read with ECC on
};

class NandEccFlipTest : public NandTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(NandEccFlipTest, CorrectsUpToFourPerStep) {
  const FlipCase& c = GetParam();
  for (bool erased : {false, true}) {
    SCOPED_TRACE(erased ? "erased page" : "programmed page");
    const uint32_t page = erased ? 1 : 0;
    SetFeature(0x90, 0x08);
    Page a = Pattern(11);
    if (!erased) Program(3, page, a);
    const Page stored = Raw(3, page);
    int total = 0;
    for (uint32_t s = 0; s < NandDevice::kEccSteps; ++s)
      for (int k = 0; k < c.flips[s]; ++k) {
        // Spread over the step's main words, one protected spare word, and parity.
        const uint32_t word = k == 3 ? kMain + s * 8 + (erased ? 2 : 5) : s * 256 + 37 * k + 1;
        dev.FlipStoredBit(3, page, word, (k * 5) % 16);
        ++total;
      }
    const Page r = Read(3, page);
    EXPECT_EQ(last_status, c.status);
    // Correctable steps read back as stored before the flips.
    for (uint32_t s = 0; s < NandDevice::kEccSteps; ++s) {
      if (c.flips[s] > 4) continue;
      for (uint32_t i = s * 256; i < s * 256 + 256; ++i) ASSERT_EQ(r[i], stored[i]) << i;
    }
    // With ECC off the stored flips are visible.
    SetFeature(0x90, 0x00);
    const Page rr = Read(3, page);
    EXPECT_EQ(last_status, 0xE0);
    int diff = 0;
    for (uint32_t i = 0; i < kWords; ++i) diff += __builtin_popcount(rr[i] ^ stored[i]);
    EXPECT_EQ(diff, total);
  }
}

INSTANTIATE_TEST_SUITE_P(Ecc, NandEccFlipTest,
                         ::testing::Values(FlipCase{"None", {0, 0, 0, 0}, 0xE0},
                                           FlipCase{"One", {1, 0, 0, 0}, 0xE8},
                                           FlipCase{"FourEverywhere", {4, 4, 4, 4}, 0xE8},
                                           FlipCase{"FiveInOneStep", {0, 0, 5, 1}, 0xE1 | 0x08}),
                         [](const ::testing::TestParamInfo<FlipCase>& i) {
                           return std::string(i.param.name);
                         });

// --- OTP ---

TEST_F(NandTest, OtpReadProgramProtect) {
  EXPECT_EQ(Read(0, 2, 0, 0xAF), Page(kWords, 0xFFFF));  // OTP pages come erased
  const Page a = Pattern(12);
  EXPECT_EQ(Program(0, 2, a, 0, 0xA0), 0xE0);
  EXPECT_EQ(Program(0, 31, a, 0, 0xA0), 0xE0);
  EXPECT_EQ(Read(0, 2, 0, 0xAF), a);
  EXPECT_EQ(Read(0, 2), Page(kWords, 0xFFFF));  // the main array is separate
  EXPECT_FALSE(dev.PageStored(0, 2));
  // Pages outside 2..31 cannot be programmed.
  EXPECT_EQ(Program(0, 1, a, 0, 0xA0), 0xE1);
  EXPECT_EQ(Program(0, 32, a, 0, 0xA0), 0xE1);

  // Protect: A5h + address of page 1 + 10h, no data.
  Cmd(0xA5);
  Addr(0, 1);
  Cmd(0x10);
  Wait();
  EXPECT_EQ(Status(), 0xE0);
  EXPECT_TRUE(dev.OtpProtected());
  // A protected area is left unchanged and the status shows WP# clear.
  EXPECT_EQ(Program(0, 3, Page(kWords, 0), 0, 0xA0), 0x60);
  Page r(kWords);
  dev.ReadOtpPageRaw(3, r.data());
  EXPECT_EQ(r, Page(kWords, 0xFFFF));
  EXPECT_EQ(Status(), 0x60);  // until the next status-changing command
  EXPECT_EQ(Program(1, 0, a), 0xE0);
  // Protection is permanent.
  dev.SetPower(false);
  dev.SetPower(true);
  EXPECT_TRUE(dev.OtpProtected());
}

TEST_F(NandTest, OtpThroughArrayModeFeature) {
  const Page a = Pattern(13);
  SetFeature(0x90, 0x01);  // OTP operation mode: ordinary commands reach the OTP area
  EXPECT_EQ(Program(0, 5, a), 0xE0);
  EXPECT_EQ(Read(0, 5), a);
  SetFeature(0x90, 0x00);
  EXPECT_EQ(Read(0, 5), Page(kWords, 0xFFFF));
  EXPECT_EQ(Read(0, 5, 0, 0xAF), a);
  SetFeature(0x90, 0x03);  // OTP protect mode: 80h + page 1 + 10h protects
  Cmd(0x80);
  Addr(0, 1);
  Cmd(0x10);
  Wait();
  EXPECT_TRUE(dev.OtpProtected());
  SetFeature(0x90, 0x01);
  EXPECT_EQ(Program(0, 6, a), 0x60);
}

// --- Factory marks ---

struct FactoryCase {
  const char* name;
  bool garbage;
  bool erasable;
};

class NandFactoryTest : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(NandFactoryTest, MarksAndErase) {
  NandConfig cfg;
  cfg.factory_bad = {3, 4095};
  cfg.factory_garbage = GetParam().garbage;
  cfg.factory_bad_erasable = GetParam().erasable;
  SimClock clock;
  NandDevice dev(clock, cfg);
  Page p(kWords);
  for (uint32_t b : {3u, 4095u}) {
    for (uint32_t pg : {0u, 1u}) {
      dev.ReadPageRaw(b, pg, p.data());
      EXPECT_EQ(p[kMain], 0x0000);
    }
    dev.ReadPageRaw(b, 2, p.data());
    EXPECT_EQ(p == Page(kWords, 0xFFFF), !GetParam().garbage);
  }
  dev.ReadPageRaw(2, 0, p.data());
  EXPECT_EQ(p, Page(kWords, 0xFFFF));

  dev.CommandCycle(0x60);
  for (uint8_t b : {uint8_t(3 * 64), uint8_t(0), uint8_t(0)}) dev.AddressCycle(b);
  dev.CommandCycle(0xD0);
  clock.AdvanceTo(dev.BusyUntilNs());
  dev.CommandCycle(0x70);
  EXPECT_EQ(dev.DataOut(), GetParam().erasable ? 0xE0 : 0xE1);
  dev.ReadPageRaw(3, 0, p.data());
  EXPECT_EQ(p[kMain], GetParam().erasable ? 0xFFFF : 0x0000);
}

INSTANTIATE_TEST_SUITE_P(Factory, NandFactoryTest,
                         ::testing::Values(FactoryCase{"Plain", false, false},
                                           FactoryCase{"Garbage", true, false},
                                           FactoryCase{"Erasable", false, true}),
                         [](const ::testing::TestParamInfo<FactoryCase>& i) {
                           return std::string(i.param.name);
                         });

// --- Faults ---

TEST_F(NandTest, ProgramFailures) {
  NandConfig cfg;
  cfg.faults.program_fail = {{10, -1, 0}, {11, 7, 0}, {12, -1, 2}};
  dev.Configure(cfg);
  const Page a = Pattern(14);
  EXPECT_EQ(Program(10, 0, a), 0xE1);
  EXPECT_FALSE(dev.PageStored(10, 0));
  EXPECT_EQ(Status(), 0xE1);  // until the next status-changing command
  EXPECT_EQ(Program(11, 6, a), 0xE0);
  EXPECT_EQ(Program(11, 7, a), 0xE1);
  EXPECT_EQ(Program(12, 0, a), 0xE0);
  EXPECT_EQ(Program(12, 1, a), 0xE0);
  EXPECT_EQ(Program(12, 2, a), 0xE1);  // fails after two programs
  EXPECT_EQ(dev.Stats().program_failures, 3u);
  EXPECT_EQ(Read(12, 1), a);
  EXPECT_EQ(last_status, 0xE0);  // a read clears the failure
}

TEST_F(NandTest, EraseFailureAfterCount) {
  NandConfig cfg;
  cfg.faults.erase_fail = {{20, 0}, {21, 2}};
  dev.Configure(cfg);
  Program(20, 0, Pattern(1));
  EXPECT_EQ(Erase(20), 0xE1);
  EXPECT_TRUE(dev.PageStored(20, 0));  // a failed erase leaves the block
  EXPECT_EQ(Erase(21), 0xE0);
  EXPECT_EQ(Erase(21), 0xE0);
  EXPECT_EQ(Erase(21), 0xE1);
}

TEST_F(NandTest, ConfiguredBitFlipsAppearAfterEveryErasedProgram) {
  NandConfig cfg;
  cfg.faults.bit_flips = {{4, 4, 3, 77}};
  dev.Configure(cfg);
  const Page a = Pattern(15);
  for (int round = 0; round < 2; ++round) {
    SetFeature(0x90, 0x00);
    Program(4, 4, a);
    // A second, partial program of the page (all ones but the last word)
    // keeps the stored errors instead of flipping them back.
    Page tail(kWords, 0xFFFF);
    tail[kWords - 1] = 0x0000;
    Program(4, 4, tail);
    Page want = a;
    want[kWords - 1] = 0x0000;
    const Page raw = Read(4, 4);
    int diff = 0;
    for (uint32_t i = 0; i < kWords; ++i) diff += __builtin_popcount(raw[i] ^ want[i]);
    EXPECT_EQ(diff, 3);
    EXPECT_EQ(Erase(4), 0xE0);
    SetFeature(0x90, 0x08);  // second round: on-chip ECC hides them
    Program(4, 4, a);
    const Page r = Read(4, 4);
    EXPECT_EQ(last_status & 0x09, 0x08);
    EXPECT_EQ(Page(r.begin(), r.begin() + kMain), Page(a.begin(), a.begin() + kMain));
    Erase(4);
  }
}

struct StuckCase {
  const char* name;
  NandFaults::StuckOp op;
  uint32_t after;
};

class NandStuckTest : public NandTest, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(NandStuckTest, NeverReadyAfterTheOperation) {
  dev.Faults().stuck_busy = GetParam().op;
  dev.Faults().stuck_after = GetParam().after;
  Cmd(0xFF);
  Wait();
  Program(1, 0, Pattern(1));
  Program(1, 1, Pattern(1));
  Read(1, 0);
  Erase(1);
  EXPECT_EQ(dev.BusyUntilNs(), ~uint64_t{0});
  clock.AdvanceNs(10'000'000'000ull);
  EXPECT_FALSE(dev.Ready());
  EXPECT_EQ(Status(), 0x80);
  Cmd(0xFF);  // a reset does not help
  clock.AdvanceNs(1'000'000);
  EXPECT_FALSE(dev.Ready());
  dev.SetPower(false);
  dev.SetPower(true);
  EXPECT_TRUE(dev.Ready());
}

INSTANTIATE_TEST_SUITE_P(Faults, NandStuckTest,
                         ::testing::Values(StuckCase{"FirstReset", NandFaults::StuckOp::kReset, 0},
                                           StuckCase{"SecondProgram", NandFaults::StuckOp::kProgram, 1},
                                           StuckCase{"Read", NandFaults::StuckOp::kRead, 0},
                                           StuckCase{"Erase", NandFaults::StuckOp::kErase, 0},
                                           StuckCase{"FourthOfAny", NandFaults::StuckOp::kAny, 3}),
                         [](const ::testing::TestParamInfo<StuckCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(NandTest, AbsentDeviceFloats) {
  NandFaults f;
  f.absent = true;
  dev.SetFaults(f);
  Cmd(0x90);
  dev.AddressCycle(0);
  EXPECT_EQ(Out(2), Page(2, 0xFFFF));
  EXPECT_EQ(Status(), 0xFF);
  Program(1, 0, Pattern(1));
  EXPECT_FALSE(dev.PageStored(1, 0));
  EXPECT_TRUE(dev.Ready());
  EXPECT_EQ(dev.Stats().commands, 0u);
}

TEST_F(NandTest, StrictBusyReadsFloatUntilReady) {
  NandConfig cfg;
  cfg.strict_busy_reads = true;
  dev.Configure(cfg);
  const Page a = Pattern(16);
  Program(1, 0, a);
  Cmd(0x00);
  Addr(1, 0);
  Cmd(0x30);
  EXPECT_EQ(dev.DataOut(), 0xFFFF);
  EXPECT_EQ(dev.Stats().reads_while_busy, 1u);
  Wait();
  EXPECT_EQ(Out(2), Page(a.begin(), a.begin() + 2));
}

// --- Shared page store ---

// Two devices of one pool programmed alike keep one copy of the page; a
// change on one of them leaves the other's page as it was and gives the
// first what a device of its own would hold.
TEST(NandPagePoolTest, DevicesProgrammedAlikeShareAPageUntilOneChangesIt) {
  struct Change {
    const char* name;
    void (*apply)(NandDevice&, const Page& other);
  };
  const Change changes[] = {
      {"ProgramAgain", [](NandDevice& d, const Page& o) { d.ProgramPageDirect(3, 5, o.data(), false); }},
      {"FlipBit", [](NandDevice& d, const Page&) { d.FlipStoredBit(3, 5, 7, 2); }},
      {"InjectFlips", [](NandDevice& d, const Page&) { d.InjectBitFlips(3, 5, 4, 9); }},
      {"WriteRaw", [](NandDevice& d, const Page& o) { d.WritePageRaw(3, 5, o.data()); }},
  };
  const Page a = Pattern(41), b = Pattern(42);
  // A page program through the bus, as the board drives it.
  auto program = [](NandDevice& d, SimClock& c, const Page& data) {
    d.CommandCycle(0x80);
    for (uint8_t x : {uint8_t(0), uint8_t(0), uint8_t(3 * 64 + 5), uint8_t(0), uint8_t(0)}) d.AddressCycle(x);
    d.DataInBlock(data.data(), kWords);
    d.CommandCycle(0x10);
    c.AdvanceTo(d.BusyUntilNs());
  };
  for (const Change& ch : changes) {
    SimClock clock;
    auto pool = std::make_shared<NandPagePool>();
    NandDevice one(clock, NandConfig{}, pool), two(clock, NandConfig{}, pool), solo(clock);
    for (NandDevice* d : {&one, &two, &solo}) program(*d, clock, a);
    EXPECT_EQ(pool->PagesInUse(), 1u) << ch.name;
    ch.apply(one, b);
    ch.apply(solo, b);
    EXPECT_EQ(pool->PagesInUse(), 2u) << ch.name;
    Page got(kWords), want(kWords);
    one.ReadPageRaw(3, 5, got.data());
    solo.ReadPageRaw(3, 5, want.data());
    EXPECT_EQ(got, want) << ch.name;
    two.ReadPageRaw(3, 5, got.data());
    EXPECT_EQ(got, a) << ch.name << ": the other device keeps its page";
    for (NandDevice* d : {&one, &two}) {
      d->CommandCycle(0x60);
      for (uint8_t x : {uint8_t(3 * 64), uint8_t(0), uint8_t(0)}) d->AddressCycle(x);
      d->CommandCycle(0xD0);
      clock.AdvanceTo(d->BusyUntilNs());
    }
    EXPECT_EQ(pool->PagesInUse(), 0u) << ch.name << ": erased pages go back to the pool";
  }
  // Devices programmed with different words keep a page each.
  SimClock clock;
  auto pool = std::make_shared<NandPagePool>();
  NandDevice one(clock, NandConfig{}, pool), two(clock, NandConfig{}, pool);
  program(one, clock, a);
  program(two, clock, b);
  EXPECT_EQ(pool->PagesInUse(), 2u);
}

// A pool that grows past several arenas (the later ones made ready ahead of
// use) hands out distinct pages that keep their words, and takes them back.
TEST(NandPagePoolTest, PagesOverManyArenasKeepTheirWords) {
  constexpr uint32_t kPages = 4 * 7943 + 5;
  NandPagePool pool;
  std::vector<uint16_t*> pages;
  std::vector<uint16_t> words(NandPagePool::kPageWords);
  for (uint32_t i = 0; i < kPages; ++i) {
    words.front() = static_cast<uint16_t>(i);
    words.back() = static_cast<uint16_t>(i >> 16);
    pages.push_back(i % 2 ? pool.Own(words.data()) : pool.Share(i, words.data()));
  }
  ASSERT_EQ(pool.PagesInUse(), kPages);
  std::vector<uint16_t*> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a page handed out twice";
  for (uint32_t i = 0; i < kPages; ++i) {
    ASSERT_TRUE(pool.Holds(pages[i])) << i;
    ASSERT_EQ(pages[i][0], static_cast<uint16_t>(i)) << i;
    ASSERT_EQ(pages[i][NandPagePool::kPageWords - 1], static_cast<uint16_t>(i >> 16)) << i;
  }
  for (uint16_t* p : pages) pool.Release(p);
  EXPECT_EQ(pool.PagesInUse(), 0u);
  EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), pool.Own(nullptr)))
      << "freed pages are used again";
}

// Pages at the edges of arenas are told apart from the addresses beside
// them and from another pool's pages, and each keeps its own hold count.
TEST(NandPagePoolTest, PagesAtArenaEdgesKeepTheirOwnHolds) {
  constexpr uint32_t kN = NandPagePool::kArenaPages;
  NandPagePool pool, other;
  const uint32_t edges[] = {0, 1, kN - 1, kN, kN + 1, 2 * kN - 1, 2 * kN, 2 * kN + 1};
  auto edge = [&edges](uint32_t i) {
    return std::find(std::begin(edges), std::end(edges), i) != std::end(edges);
  };
  std::vector<uint16_t*> pages;
  Page words(kWords);
  for (uint32_t i = 0; i < 2 * kN + 2; ++i) {
    words.front() = static_cast<uint16_t>(i);
    words.back() = static_cast<uint16_t>(i >> 16);
    pages.push_back(pool.Share(i, words.data()));
    // The edge pages taken once more for their rows: shared, not their neighbours.
    if (edge(i)) {
      ASSERT_EQ(pool.Share(i, words.data()), pages[i]) << i;
    }
  }
  EXPECT_EQ(pool.PagesInUse(), 2 * kN + 2);
  for (uint32_t i = 0; i < 2 * kN + 2; ++i) ASSERT_EQ(pool.Shared(pages[i]), edge(i)) << i;
  uint16_t* last = pages[kN - 1];
  const uint16_t* other_page = other.Own(nullptr);
  uint16_t word = 0;
  const struct {
    const char* name;
    const uint16_t* p;
    bool held;
  } cases[] = {
      {"first page", pages[0], true},
      {"last page of an arena", last, true},
      {"first page of the next", pages[kN], true},
      {"a word into a page", pages[kN] + 1, false},
      {"the word before an arena's first page", pages[kN] - 1, false},
      {"just past an arena's last page", last + kWords, false},
      {"the end of an arena", last + kWords + kN, false},
      {"another pool's page", other_page, false},
      {"a word elsewhere", &word, false},
  };
  for (const auto& c : cases) EXPECT_EQ(pool.Holds(c.p), c.held) << c.name;
  EXPECT_TRUE(other.Holds(other_page));
  // Making a shared edge page one's own copies it; the other hold stays.
  for (uint32_t i : edges) {
    const Page before(pages[i], pages[i] + kWords);
    uint16_t* own = pool.Unshare(pages[i]);
    ASSERT_NE(own, pages[i]) << i;
    EXPECT_EQ(Page(own, own + kWords), before) << i;
    EXPECT_FALSE(pool.Shared(pages[i])) << i;
    EXPECT_EQ(pool.Unshare(own), own) << i << ": a page of one holder is its own already";
    pool.Release(own);
  }
  pool.Release(pages.data(), pages.size());
  EXPECT_EQ(pool.PagesInUse(), 0u);
}

// A device gives its pages back at once when it erases a block or goes
// away; the pages others hold stay with them, and pages in a mapped state
// file are none of the pool's.
TEST(NandPagePoolTest, DevicesGiveTheirPagesBackInBulk) {
  SimClock clock;
  auto pool = std::make_shared<NandPagePool>();
  auto program = [&clock](NandDevice& d, uint32_t block, uint32_t seed) {
    for (uint32_t p = 0; p < 64; ++p) {
      const uint32_t row = block * 64 + p;
      d.CommandCycle(0x80);
      for (uint32_t x : {0u, 0u, row, row >> 8, row >> 16}) d.AddressCycle(static_cast<uint8_t>(x));
      d.DataInBlock(Pattern(seed + p).data(), kWords);
      d.CommandCycle(0x10);
      clock.AdvanceTo(d.BusyUntilNs());
    }
  };
  auto erase = [&clock](NandDevice& d, uint32_t block) {
    const uint32_t row = block * 64;
    d.CommandCycle(0x60);
    for (uint32_t x : {row, row >> 8, row >> 16}) d.AddressCycle(static_cast<uint8_t>(x));
    d.CommandCycle(0xD0);
    clock.AdvanceTo(d.BusyUntilNs());
  };
  auto holds = [](const NandDevice& d, uint32_t block, uint32_t seed) {
    Page got(kWords);
    for (uint32_t p = 0; p < 64; ++p) {
      d.ReadPageRaw(block, p, got.data());
      if (got != Pattern(seed + p)) return false;
    }
    return true;
  };
  auto one = std::make_unique<NandDevice>(clock, NandConfig{}, pool);
  auto two = std::make_unique<NandDevice>(clock, NandConfig{}, pool);
  for (NandDevice* d : {one.get(), two.get()}) program(*d, 3, 0);  // shared
  program(*one, 4, 100);
  program(*one, 6, 300);
  program(*two, 5, 200);
  EXPECT_EQ(pool->PagesInUse(), 4 * 64u);
  erase(*one, 3);
  EXPECT_EQ(pool->PagesInUse(), 4 * 64u) << "the other device still holds them";
  EXPECT_TRUE(holds(*two, 3, 0));
  erase(*one, 4);
  EXPECT_EQ(pool->PagesInUse(), 3 * 64u);

  const std::string path = TempPath("state");
  ASSERT_TRUE(two->Save(path));
  auto three = std::make_unique<NandDevice>(clock, NandConfig{}, pool);
  ASSERT_TRUE(three->Load(path));
  std::remove(path.c_str());
  EXPECT_EQ(pool->PagesInUse(), 3 * 64u) << "loaded pages stay in the file";
  three->FlipStoredBit(5, 1, 0, 0);
  EXPECT_EQ(pool->PagesInUse(), 3 * 64u + 1);
  three.reset();
  EXPECT_EQ(pool->PagesInUse(), 3 * 64u);

  two.reset();
  EXPECT_EQ(pool->PagesInUse(), 64u);
  EXPECT_TRUE(holds(*one, 6, 300));
  one.reset();
  EXPECT_EQ(pool->PagesInUse(), 0u);
}

// Devices of one board may load at once: threads taking, sharing, copying
// and giving back pages of one pool over several arenas each keep their
// words, and every page comes back.
TEST(NandPagePoolTest, ThreadsUsingOnePoolAtOnceKeepTheirPages) {
  constexpr uint32_t kThreads = 4, kEach = NandPagePool::kArenaPages;
  NandPagePool pool;
  std::vector<uint32_t> bad(kThreads, 0);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&pool, &bad, t] {
      std::vector<std::pair<uint16_t*, uint16_t>> mine;  // page, its first word
      Page words(kWords);
      for (uint32_t i = 0; i < kEach; ++i) {
        // A third of the pages are alike on every thread, for the same rows:
        // shared across threads when one finds another's.
        const bool alike = i % 3 == 1;
        const uint16_t first = static_cast<uint16_t>(alike ? 0x8000 | i : t << 13 | i);
        std::fill(words.begin(), words.end(), first);
        uint16_t* p =
            i % 3 == 0 ? pool.Own(words.data()) : pool.Share(alike ? i : kEach * (t + 1) + i, words.data());
        if (i % 2 == 0) p = pool.Unshare(p);
        mine.push_back({p, first});
        if (i % 5 == 0) {
          pool.Release(mine.back().first);
          mine.pop_back();
        }
      }
      std::vector<uint16_t*> pages;
      for (const auto& m : mine) {
        if (m.first[0] != m.second || m.first[kWords - 1] != m.second) ++bad[t];
        pages.push_back(m.first);
      }
      pool.Release(pages.data(), pages.size());
    });
  for (std::thread& th : threads) th.join();
  for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0u) << t;
  EXPECT_EQ(pool.PagesInUse(), 0u);
}

// --- Persistence and dump ---

TEST_F(NandTest, SaveLoadRoundTrip) {
  NandConfig cfg;
  cfg.factory_bad = {5, 6};
  dev.Configure(cfg);
  const Page a = Pattern(17);
  Program(100, 3, a);
  Program(4095, 63, Pattern(18));
  Erase(7);
  Program(0, 9, a, 0, 0xA0);
  Cmd(0xA5);
  Addr(0, 1);
  Cmd(0x10);
  Wait();
  const std::string path = TempPath("state");
  ASSERT_TRUE(dev.Save(path));

  SimClock clock2;
  NandDevice other(clock2);
  ASSERT_TRUE(other.Load(path));
  EXPECT_EQ(other.StoredPages(), dev.StoredPages());
  Page p(kWords);
  for (auto [b, pg] : {std::pair<uint32_t, uint32_t>{100, 3}, {4095, 63}, {5, 0}, {6, 1}, {1, 1}}) {
    other.ReadPageRaw(b, pg, p.data());
    EXPECT_EQ(p, Raw(b, pg)) << b << "/" << pg;
  }
  other.ReadOtpPageRaw(9, p.data());
  EXPECT_EQ(p, a);
  EXPECT_TRUE(other.OtpProtected());
  EXPECT_EQ(other.EraseCount(7), 1u);
  EXPECT_EQ(other.ProgramCount(100), 1u);
  EXPECT_EQ(other.Config().factory_bad, (std::vector<uint32_t>{5, 6}));
  // The loaded device still refuses to erase its factory-bad blocks.
  other.CommandCycle(0x60);
  for (uint8_t b : {uint8_t(5 * 64), uint8_t(1), uint8_t(0)}) other.AddressCycle(b);
  other.CommandCycle(0xD0);
  clock2.AdvanceTo(other.BusyUntilNs());
  other.CommandCycle(0x70);
  EXPECT_EQ(other.DataOut(), 0xE1);

  // A damaged file is refused and leaves the device as it was.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (size_t cut : {size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(cut));
    SimClock c3;
    NandDevice third(c3);
    third.WritePageRaw(1, 1, a.data());
    EXPECT_FALSE(third.Load(path)) << cut;
    third.ReadPageRaw(1, 1, p.data());
    EXPECT_EQ(p, a);
    EXPECT_FALSE(third.OtpProtected());
  }
  EXPECT_FALSE(other.Load(path + ".missing"));
  std::remove(path.c_str());
}

// A loaded device uses the saved pages in place: a change (program, erase
// and reuse, flip, raw write) gets its own copy and leaves the file as it
// was; saving over the file it was loaded from writes the changed state.
TEST_F(NandTest, LoadedPagesChangeWithoutTouchingTheFile) {
  const Page a = Pattern(31), b = Pattern(32);
  for (uint32_t pg = 0; pg < 4; ++pg) Program(10, pg, a);
  const std::string path = TempPath("state");
  ASSERT_TRUE(dev.Save(path));
  std::string saved;
  {
    std::ifstream in(path, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }

  SimClock clock2;
  NandDevice other(clock2);
  ASSERT_TRUE(other.Load(path));
  EXPECT_TRUE(other.UnchangedSince(path));
  Page anded(kWords);
  for (uint32_t i = 0; i < kWords; ++i) anded[i] = static_cast<uint16_t>(a[i] & b[i]);
  other.ProgramPageDirect(10, 0, b.data(), false);
  other.FlipStoredBit(10, 1, 5, 3);
  other.WritePageRaw(10, 2, b.data());
  EXPECT_FALSE(other.UnchangedSince(path));
  Page p(kWords);
  other.ReadPageRaw(10, 0, p.data());
  EXPECT_EQ(p, anded);
  other.ReadPageRaw(10, 2, p.data());
  EXPECT_EQ(p, b);
  other.ReadPageRaw(10, 3, p.data());
  EXPECT_EQ(p, a) << "an untouched page reads from the file";
  {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == saved) << "the file is as saved";
  }

  ASSERT_TRUE(other.Save(path));
  SimClock clock3;
  NandDevice third(clock3);
  ASSERT_TRUE(third.Load(path));
  for (uint32_t pg = 0; pg < 4; ++pg) {
    Page want = pg == 0 ? anded : pg == 2 ? b : a;
    if (pg == 1) want[5] = static_cast<uint16_t>(want[5] ^ 8);
    third.ReadPageRaw(10, pg, p.data());
    EXPECT_EQ(p, want) << pg;
  }
  std::remove(path.c_str());
}

// A state large enough that its pages are checked by several threads and
// written in several pieces loads whole, its pages where the layout puts
// them; one flipped bit anywhere the checksum covers (its own field, the
// tables, the first and last page, each side of every part and piece
// boundary) is refused and leaves the device as it was.
TEST_F(NandTest, LargeStateLoadsWholeAndAFlippedBitAnywhereIsRefused) {
  constexpr uint32_t kUsedBlocks = 300;  // 19,200 pages, about 40 MiB
  constexpr uint32_t kPages = kUsedBlocks * 64;
  constexpr uint64_t kPageBytes = 2 * kWords;
  for (uint32_t r = 0; r < kPages; ++r) dev.WritePageRaw(r / 64, r % 64, Pattern(r).data());
  const std::string path = TempPath("state");
  ASSERT_TRUE(dev.Save(path));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto le64 = [&bytes](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  const uint64_t data_off = le64(40);
  ASSERT_EQ(bytes.size(), data_off + kPages * kPageBytes);
  ASSERT_EQ(le64(48), bytes.size());

  // Where the checks could go wrong: each side of the runs of 1,024 pages
  // the load's threads take (the first two, the last) and of the 2 MiB
  // pieces the file is written in (the first two, the last).
  std::vector<uint64_t> at = {56, 63, 64 + 4 * 7, data_off - 1, data_off, bytes.size() - 1};
  for (uint64_t first : {1024u, 2048u, (kPages - 1) / 1024 * 1024}) {
    at.push_back(data_off + first * kPageBytes - 1);
    at.push_back(data_off + first * kPageBytes);
  }
  const uint64_t piece = 2u << 20;
  for (uint64_t end : {piece, 2 * piece, (bytes.size() - 1) / piece * piece}) {
    at.push_back(end - 1);
    at.push_back(end);
  }

  {
    SimClock c2;
    NandDevice other(c2);
    ASSERT_TRUE(other.Load(path));
    ASSERT_EQ(other.StoredPages(), kPages);
    Page p(kWords);
    for (uint32_t r = 0; r < kPages; ++r) {
      other.ReadPageRaw(r / 64, r % 64, p.data());
      ASSERT_EQ(p, Pattern(r)) << r;
    }
    // The bytes around each boundary are the page's words, low byte first.
    for (uint64_t off : at) {
      if (off < data_off) continue;
      const uint64_t r = (off - data_off) / kPageBytes, i = (off - data_off) % kPageBytes;
      const uint16_t w = Pattern(static_cast<uint32_t>(r))[i / 2];
      ASSERT_EQ(static_cast<uint8_t>(bytes[off]), static_cast<uint8_t>(i % 2 ? w >> 8 : w)) << off;
    }
  }

  const Page a = Pattern(99);
  for (uint64_t off : at) {
    auto flip = [&path, off] {
      std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
      f.seekg(static_cast<std::streamoff>(off));
      const char c = static_cast<char>(f.get());
      f.seekp(static_cast<std::streamoff>(off));
      f.put(static_cast<char>(c ^ 0x10));
    };
    flip();
    SimClock c3;
    NandDevice third(c3);
    third.WritePageRaw(1, 1, a.data());
    std::string why;
    EXPECT_FALSE(third.Load(path, &why)) << off;
    EXPECT_EQ(why, "damaged (checksum mismatch)") << off;
    EXPECT_EQ(third.StoredPages(), 1u) << off;
    Page p(kWords);
    third.ReadPageRaw(1, 1, p.data());
    EXPECT_EQ(p, a) << off;
    flip();
  }
  SimClock c4;
  NandDevice fourth(c4);
  EXPECT_TRUE(fourth.Load(path)) << "the file flipped back loads";
  std::remove(path.c_str());
}

// A state saved in the first format (big-endian, no checksum, a trailer)
// still loads; one cut short or without its trailer is refused.
TEST_F(NandTest, FirstFormatStateStillLoads) {
  std::string f = "SIMNAND1";
  auto u32 = [&f](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<char>(v >> s));
  };
  auto words = [&f](const Page& p) {
    for (uint16_t w : p) {
      f.push_back(static_cast<char>(w >> 8));
      f.push_back(static_cast<char>(w));
    }
  };
  for (uint32_t v : {4096u, 64u, kWords, 1u, 1u, 7u}) u32(v);  // geometry, OTP protected, bad: {7}
  for (uint32_t b = 0; b < 4096; ++b) u32(b == 3 ? 2 : 0);     // erase counts
  for (uint32_t b = 0; b < 4096; ++b) u32(b == 9 ? 5 : 0);     // program counts
  u32(1);
  u32(2);
  words(Pattern(40));  // OTP page 2
  u32(2);
  u32(9 * 64 + 1);
  words(Pattern(41));
  u32(9 * 64 + 3);
  words(Pattern(42));
  f += "END1";
  const std::string path = TempPath("v1");
  auto write = [&path](const std::string& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(b.data(), static_cast<std::streamsize>(b.size()));
  };
  write(f);
  SimClock c2;
  NandDevice other(c2);
  ASSERT_TRUE(other.Load(path));
  EXPECT_EQ(other.StoredPages(), 2u);
  Page p(kWords);
  other.ReadPageRaw(9, 1, p.data());
  EXPECT_EQ(p, Pattern(41));
  other.ReadPageRaw(9, 3, p.data());
  EXPECT_EQ(p, Pattern(42));
  other.ReadOtpPageRaw(2, p.data());
  EXPECT_EQ(p, Pattern(40));
  EXPECT_TRUE(other.OtpProtected());
  EXPECT_EQ(other.EraseCount(3), 2u);
  EXPECT_EQ(other.ProgramCount(9), 5u);
  EXPECT_EQ(other.Config().factory_bad, (std::vector<uint32_t>{7}));
  for (const std::string& bad : {f.substr(0, f.size() - 4), f.substr(0, f.size() / 2), f + "x"}) {
    write(bad);
    SimClock c3;
    NandDevice third(c3);
    EXPECT_FALSE(third.Load(path)) << bad.size();
    EXPECT_EQ(third.StoredPages(), 0u);
  }
  std::remove(path.c_str());
}

TEST_F(NandTest, RawDumpLayout) {
  const Page a = Pattern(19);
  Program(2, 1, a);
  const std::string path = TempPath("dump");
  ASSERT_TRUE(dev.DumpRaw(path, 2, 1));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 64u * (2048 + 64));
  // Page 1 of the block: 2,048 main bytes then 64 spare bytes, high byte first.
  const size_t off = 2048 + 64;
  for (uint32_t i = 0; i < kWords; ++i) {
    ASSERT_EQ(static_cast<uint8_t>(bytes[off + 2 * i]), a[i] >> 8) << i;
    ASSERT_EQ(static_cast<uint8_t>(bytes[off + 2 * i + 1]), a[i] & 0xFF) << i;
  }
  for (size_t i = 0; i < off; ++i) ASSERT_EQ(static_cast<uint8_t>(bytes[i]), 0xFF);
  EXPECT_FALSE(dev.DumpRaw(path, 4095, 2));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace sim
