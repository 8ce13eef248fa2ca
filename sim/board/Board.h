// The simulated programmer board: the controller's bus as the module sees it
// through the register access layer, the FPGA's register file, its compare
// engines, the accelerator state machine and the streaming engine, and the
// four NAND devices behind them (DUT 0..3).
//
// The board answers every bus access (plat::RegBus) and everything the
// simulated host forwards (sim::BoardLink). It owns the one SimClock: each
// processor access to the FPGA costs BoardConfig::accessNs, spin loops and host
// delays advance it too. The state machine and the streaming engine run in the
// same virtual time: they are stepped lazily, on the next bus access after the
// time of their next event, so a poll loop sees them finish exactly as a real
// one would, without any thread.
//
// Standard path: a gang write is one cycle (command when the CLE bits of the
// control register are high, address when the ALE bits are, else data) on
// every enabled DUT; the value DUT d receives is the gang value with the bits
// set in the per-DUT data select taken from per-DUT data register d instead
// (all ones = every DUT its own register). A gang read is one read cycle on
// every enabled DUT; it answers the mismatch word (bit d = DUT d differed from
// the compare data, or from its own per-DUT data register while NAND mode bit
// 3 is set, outside the compare-mask bits) and leaves what DUT d delivered in
// read-back register d. Disabled DUTs see no cycle and never mismatch.
//
// Accesses that hit no register, use the wrong width, write a read-only
// register, or make a standard-path cycle while the state machine owns the bus
// are recorded as faults (Faults()); they never stop the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/RegAccess.h"
#include "sim/SimClock.h"
#include "sim/board/BoardMap.h"
#include "sim/host/BoardLink.h"
#include "sim/nand/NandDevice.h"

namespace sim {

// Which chip select of the memory controller carries the FPGA window.
enum class BoardType { Type1, Type2, Unknown };

// Version register values of the FPGA kinds (revision in bits 31..24).
constexpr uint32_t kFpgaTooOld = 0x0007;
constexpr uint32_t kFpgaStandard = 0x0008;
constexpr uint32_t kFpgaTsop16 = 0xF019;
constexpr uint32_t FpgaAccelerated(uint32_t revision, bool f111 = true) {
  return (revision << 24) | (f111 ? 0xF111u : 0xF110u);
}
constexpr uint32_t FpgaStreaming(uint32_t streamingRevision) {
  return (streamingRevision << 24) | 0xF112u;
}

struct BoardConfig {
  uint32_t fpgaVersion = FpgaAccelerated(6);
  BoardType boardType = BoardType::Type1;
  uint32_t waitStates = 3;  // option register bits 7..4 at reset
  bool orPatchBit = false;  // option register bit 15 set at reset
  // One processor access to the FPGA. A status poll (one gang read and a
  // short spin) then takes a little over 3 us, which the module's poll
  // budgets need at the devices' typical times.
  uint64_t accessNs = 3000;
  uint64_t smCycleNs = 25;                         // tWC/tRC: one bus cycle the state machine drives
  uint64_t smTimeoutNs = 5000000;                  // the state machine gives up on a busy DUT
  uint64_t msSectorNs = 20000;                     // the streaming engine loads one 512-byte sector
  uint16_t pinGroups = board::kModePinGroupsMask;  // mode register presence bits
  uint8_t dutsOn = 0x0F;                           // DUT enable bits at reset (bit d = DUT d)
  bool poweredAtStart = true;                      // devices powered before any supply call
};

enum class FaultKind {
  Unmapped,         // no register or RAM at the address
  Width,            // register accessed with the wrong width or alignment
  ReadOnly,         // write to a read-only register or window
  CycleWhileMasks,  // standard-path cycle while the switch masks are loaded
  CycleWhileBusy,   // standard-path cycle while the state machine runs
  CleAndAle,        // gang write with both latches high
  StartWhileBusy,   // state machine or load started while still busy
};
const char* FaultKindName(FaultKind k);

struct BoardFault {
  FaultKind kind;
  uint32_t addr;
  uint8_t width;  // 16 or 32 (0 for a cycle)
  bool write;
  uint32_t value;
  uint64_t timeNs;
};

struct BoardStats {
  uint64_t accesses = 0;
  uint64_t gangWrites = 0;
  uint64_t gangReads = 0;
  uint64_t singleReads = 0;
  uint64_t smPrograms = 0;
  uint64_t smCompares = 0;
  uint64_t msLoads = 0;
};

class Board final : public plat::RegBus, public BoardLink {
 public:
  explicit Board(const BoardConfig& cfg = BoardConfig());
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Route the register access layer and the CPU spin time here (undone by the
  // destructor or Uninstall).
  void Install();
  void Uninstall();

  const BoardConfig& Config() const { return cfg_; }
  NandDevice& Device(int dut) { return *devices_[static_cast<size_t>(dut & 3)]; }
  SimClock& Clock() override { return clock_; }

  // ---- Faults, statistics and fault knobs ----
  const std::vector<BoardFault>& Faults() const { return faults_; }
  uint64_t FaultCount() const { return faultCount_; }
  size_t FaultCount(FaultKind k) const;
  void FaultsClear();
  const BoardStats& Stats() const { return stats_; }
  // Reads of the register or 32-bit RAM word at addr answer with these bits
  // forced (a stuck data line); writes are kept as written.
  void StuckBitsSet(uint32_t addr, uint32_t stuckOnes, uint32_t stuckZeros);
  // The next read of the register or RAM word at addr answers value.
  void ReadOverrideOnce(uint32_t addr, uint32_t value);
  void StuckBitsClear();
  // The state machine sees DUT d's ready/busy line stuck busy.
  void DutStuckBusy(int dut, bool stuck);

  // ---- Observation for tests ----
  uint16_t EnabledDuts() const { return enabledDuts_; }
  bool ChipEnabled(int dut) const { return ceAsserted_[static_cast<size_t>(dut & 3)]; }
  bool Powered() const { return powered_; }
  bool PinDriversOn() const { return pinDrivers_; }
  bool SwitchMasksLoaded() const { return masksLoaded_; }
  bool SmBusy() const { return sm_.active; }
  uint16_t SupplyLevel(int supply) const { return supplies_[static_cast<size_t>(supply & 3)]; }
  uint64_t StreamPosition() const { return streamPos_; }
  uint64_t StreamLoadPosition() const { return loadPos_; }
  uint32_t RingWriteAddr() const { return ringWrite_; }
  const uint8_t* Ring() const { return ring_.data(); }
  bool HasAccelerator() const { return accel_; }
  bool HasStreaming() const { return streaming_; }

  // ---- plat::RegBus ----
  uint16_t Read16(uint32_t addr) override;
  void Write16(uint32_t addr, uint16_t value) override;
  uint32_t Read32(uint32_t addr) override;
  void Write32(uint32_t addr, uint32_t value) override;
  void ReadBlock32(uint32_t addr, uint32_t* dst, size_t words) override;
  void WriteBlock32(uint32_t addr, const uint32_t* src, size_t words) override;
  void WriteRepeat16(uint32_t addr, const uint16_t* src, size_t count) override;
  void ReadRepeat16(uint32_t addr, uint16_t* dst, size_t count) override;
  uint16_t WriteReadRepeat16(uint32_t writeAddr, uint32_t readAddr, const uint16_t* src,
                             size_t count) override;

  // ---- sim::BoardLink ----
  uint32_t HWRegAddr(int selector) override;
  uint32_t DevBaseAddr() override { return board::kBlockBase; }
  uint32_t GangSktBaseAddr() override { return board::Addr(board::kOffGangWindow); }
  uint32_t SingleSktBaseAddr() override { return board::Addr(board::kOffSingleWindow); }
  uint32_t CompareDataAddr() override { return board::Addr(board::kOffCompareData); }
  uint32_t CompareMaskAddr() override { return board::Addr(board::kOffCompareMask); }
  void SocketStateSet(int state, int socket) override;
  int SocketStateGet(int socket) override;
  void PinSet(int pin, int level) override;
  void PinModeSet(int pin, int mode, int idleLevel) override;
  void PinGroupSet(int group, int pinWE, int pinRE, int pinALE, int pinCLE) override;
  void SupplySet(int supply, uint16_t level) override;
  void PinDriversEnable(bool on) override;
  void ImageAttach(const uint8_t* data, uint64_t size) override;
  void ImageAreaSet(uint64_t bytes) override { imageArea_ = bytes; }
  // op 1 query, 3 seek, 2 advance. Answers 1 when done and 0 when refused
  // (the streaming path treats a zero seek answer as a refusal).
  int ImageStreamCtrl(int op, uint64_t* status, uint64_t* position, uint64_t* extra) override;

 private:
  struct Reg;
  using ReadHook = uint32_t (Board::*)(const Reg&);
  using WriteHook = void (Board::*)(Reg&, uint32_t written);
  struct Reg {
    const char* name;
    uint32_t addr;
    uint8_t width;  // 16 or 32
    uint32_t reset;
    uint32_t writable;  // bits a write stores
    uint32_t value;
    ReadHook onRead;    // null: answer value
    WriteHook onWrite;  // run after the writable bits were stored
    bool readOnly;
  };
  enum RegId : uint8_t {
    rControl,
    rDrive,
    rVersion,
    rScope,
    rCompareData,
    rCompareMask,
    rSocketCtrl,
    rMode,
    rNandMode,
    rDataSelect,
    rLegacyStrobe,
    rOscFreq,
    rDutData0,
    rDutData1,
    rDutData2,
    rDutData3,
    rReadBack0,
    rReadBack1,
    rReadBack2,
    rReadBack3,
    rSmControl,
    rSmConfig,
    rSmTransfer,
    rSmCompResult,
    rSwitchMask1,
    rSwitchMask2,
    rSwitchMask3,
    rPinRouting,
    rBitErrors,
    rExtPins,
    rBusyWait,
    rStreamRamOffset,
    rMsRamAddr,
    rMsCtrl,
    rStreamCount1,
    rStreamCount2,
    rCounter,
    rMemCtrl0,
    kRegCount = rMemCtrl0 + 16
  };
  struct Ram {
    uint32_t start;
    uint32_t size;
    uint8_t* mem;
    bool readOnly;
  };
  enum class SmOp : uint8_t { None, Program, Compare };
  enum class SmPhase : uint8_t { Confirm, Wait, VerifySetup, Read, Done };
  struct SmState {
    bool active = false;
    SmOp op = SmOp::None;
    SmPhase phase = SmPhase::Done;
    bool interleaved = false;
    bool wide = true;  // x16
    uint8_t duts = 0;
    uint8_t pending = 0;
    uint32_t count = 0;
    uint32_t addrWord = 0;  // first address-RAM word of the set
    uint32_t nAddr = 0;
    uint32_t srcOff = 0;  // byte offset of the data in srcRam
    const Ram* srcRam = nullptr;
    bool srcWraps = false;
    uint64_t nextNs = 0;
    uint64_t readyNotBeforeNs = 0;
    uint64_t deadlineNs = 0;
  };

  void BuildRegisters();
  void AddReg(RegId id, const char* name, uint32_t addr, uint8_t width, uint32_t reset, uint32_t writable,
              ReadHook rd = nullptr, WriteHook wr = nullptr, bool readOnly = false);
  void AddRam(uint32_t start, uint32_t size, uint8_t* mem, bool readOnly);
  void Reset();

  // Lookup: the register whose access at addr covers it; half = 1 for the
  // low half of a 32-bit register accessed as 16 bits at addr + 2.
  // The FPGA page is one direct table; the few registers elsewhere are
  // searched (FindFarReg).
  Reg* FindReg(uint32_t addr, int& half) {
    const uint32_t off = addr - board::kBlockBase;
    if (off >= kRegPageBytes) return FindFarReg(addr, half);
    Reg* r = (off & 1) ? nullptr : slotReg_[off >> 1];
    if (!r) return nullptr;
    half = addr != r->addr;
    return r;
  }
  // What an access at a register-page slot may take without the general
  // decoding (slotFast_ bits): a plain 16-bit read or write, a 32-bit read
  // or write of the register that starts there.
  // kFastCe: the write hook is the chip-enable update alone (run inline).
  enum : uint8_t { kFastR16 = 1, kFastW16 = 2, kFastR32 = 4, kFastW32 = 8, kFastCe = 16 };
  uint16_t Read16Slow(uint32_t addr);
  void Write16Slow(uint32_t addr, uint16_t value);
  uint32_t Read32Slow(uint32_t addr);
  void Write32Slow(uint32_t addr, uint32_t value);
  Reg* FindFarReg(uint32_t addr, int& half);
  const Ram* FindRam(uint32_t addr) const;
  uint32_t RegRead(Reg& r) { return r.onRead ? (this->*r.onRead)(r) : r.value; }
  void RegWrite(Reg& r, uint32_t v) {
    r.value = (r.value & ~r.writable) | (v & r.writable);
    if (r.onWrite) (this->*r.onWrite)(r, v);
  }
  uint32_t Stuck(uint32_t addr, uint32_t v) { return stuck_.empty() ? v : StuckApply(addr, v); }
  uint32_t StuckApply(uint32_t addr, uint32_t v);
  void Fault(FaultKind k, uint32_t addr, uint8_t width, bool write, uint32_t value);

  inline void Tick() {
    clock_.AdvanceNs(cfg_.accessNs);
    ++stats_.accesses;
    if (__builtin_expect(sm_.active, 0) && clock_.NowNs() >= sm_.nextNs) SmStep();
  }
  static void SpinHook(void* ctx, uint64_t ns);

  // Standard path.
  void GangWrite(uint16_t v);
  uint16_t GangRead();
  uint16_t GangReadDevices();
  // Runs of gang data cycles taken in one step (see Board.cpp).
  bool GangRunsPlain() const { return !sm_.active && !masksLoaded_; }
  bool GangDataCycle() const;
  bool GangInPlain(size_t count) const;
  bool GangOutPlain(size_t count);
  uint16_t GangReadPlain(const uint16_t* cmp, uint16_t* dst, size_t count);
  void AdvanceAccesses(uint64_t n) {
    clock_.AdvanceNs(cfg_.accessNs * n);
    stats_.accesses += n;
  }
  uint16_t SingleRead();
  void SingleWrite(uint16_t v);
  int SingleDut() const;
  void CheckStandardCycle(uint32_t addr);
  // The devices' chip enables follow from a few bits only (ceKey_ holds them
  // as of the last update): a control write that leaves them as they were,
  // such as a latch bit set or cleared, changes none.
  uint8_t CeKey() const {
    return static_cast<uint8_t>((regs_[rNandMode].value & board::kNandModePerSocketCe)
                                    ? 0x10u | (regs_[rControl].value & 0xFu)
                                    : (pinCeHigh_ ? 0x20u : 0x40u));
  }
  void UpdateChipEnables() {
    if (CeKey() != ceKey_) ApplyChipEnables();
  }
  void ApplyChipEnables();
  uint32_t CleBits() const {
    return (regs_[rNandMode].value & board::kNandModePerSocketCe) ? 0x10u : cleBit_;
  }
  uint32_t AleBits() const {
    return (regs_[rNandMode].value & board::kNandModePerSocketCe) ? 0x20u : aleBit_;
  }

  // Register hooks.
  void OnControl(Reg& r, uint32_t w);
  void OnSocketCtrl(Reg& r, uint32_t w);
  void OnNandMode(Reg& r, uint32_t w);
  void OnSmControl(Reg& r, uint32_t w);
  void OnSwitchMask(Reg& r, uint32_t w);
  void OnMsCtrl(Reg& r, uint32_t w);
  void OnMsRamAddr(Reg& r, uint32_t w);
  uint32_t ReadSmControl(const Reg& r);
  uint32_t ReadMsCtrl(const Reg& r);
  uint32_t ReadMsRamAddr(const Reg& r);
  uint32_t ReadCounter(const Reg& r);

  // State machine.
  void SmStart(SmOp op);
  void SmStep();
  void SmIssueAddress(NandDevice& dev, int dut);
  void SmWaitBegin(uint64_t now);
  void SmFinish();
  void SmAbort();
  uint16_t SmDataWord(uint32_t i) const;
  void SmDataWords(uint16_t* out, uint32_t n) const;
  const uint16_t* SmSourceWords(uint32_t n);
  bool SmSourceAllOnes();
  // A write to RAM bytes at mem: the converted words of that RAM are stale.
  void RamWritten(const uint8_t* mem) {
    if (mem == smWordsMem_) smWordsMem_ = nullptr;
  }

  // Streaming engine.
  bool MsBusy() const { return clock_.NowNs() < msDoneNs_; }
  void MsLoad(uint32_t pages);
  void StreamPreload();

  BoardConfig cfg_;
  SimClock clock_;
  std::array<std::unique_ptr<NandDevice>, 4> devices_;
  bool installed_ = false;

  // Kind of FPGA (from the version register).
  bool accel_ = false;
  bool streaming_ = false;
  uint32_t revision_ = 0;

  std::array<Reg, kRegCount> regs_{};
  static constexpr uint32_t kRegPageBytes = 0x400;  // B + 0 .. B + 0x3FF hold every FPGA register
  Reg* slotReg_[kRegPageBytes / 2] = {};            // per 16-bit slot: the register there (or null)
  uint8_t slotFast_[kRegPageBytes / 2] = {};        // per 16-bit slot: kFast* bits
  std::vector<Reg*> farRegs_;                       // registers outside that page
  uint32_t farHitAddr_ = 0;                         // the far register found last (address 0 is never one)
  int farHitHalf_ = 0;
  Reg* farHit_ = nullptr;
  std::vector<Ram> rams_;

  std::vector<uint8_t> pageRam1_, pageRam3_, addrRam_, ring_;

  // Hot state mirrored from registers.
  uint8_t enabledDuts_ = 0;
  bool masksLoaded_ = false;
  uint32_t cleBit_ = 1u << (189 - 160);
  uint32_t aleBit_ = 1u << (188 - 160);
  std::array<bool, 4> ceAsserted_{};
  uint8_t ceKey_ = 0;  // the CE inputs ceAsserted_ follows (0: none yet)
  bool pinCeHigh_ = true;
  std::array<bool, 4> stuckBusy_{};

  // Pins and supplies.
  std::array<uint16_t, 4> supplies_{};
  bool powered_ = false;
  bool pinDrivers_ = false;
  bool writeProtect_ = false;

  // The last gang read of devices that all answered status (GangRead).
  struct PollCache {
    bool valid = false;
    uint16_t result = 0;
    uint64_t access = 0;  // stats_.accesses at that read
    uint64_t atNs = 0;    // clock time of that read
    uint64_t spanNs = 0;  // the words hold from then for less than this
    uint32_t epoch = 0;   // outEpoch_ then
  };
  PollCache poll_;
  uint32_t outEpoch_ = 0;  // the four devices' output changes, counted together

  SmState sm_;
  uint8_t smNotFinished_ = 0;
  std::vector<uint16_t> smWords_, smGot_;  // a page as the state machine moves it
  // smWords_ holds the source words of the last start (the RAM at
  // smWordsMem_ from this offset, width and wrap), kept until that RAM is
  // written: a blank check compares every page against the same words.
  const uint8_t* smWordsMem_ = nullptr;  // null: nothing kept
  uint32_t smWordsOff_ = 0;
  uint32_t smWordsN_ = 0;
  bool smWordsWide_ = false;
  bool smWordsWraps_ = false;
  int8_t smWordsOnes_ = -1;  // every word all ones where compared: 1 yes, 0 no, -1 not known yet

  // Streaming engine.
  const uint8_t* image_ = nullptr;
  uint64_t imageSize_ = 0;
  uint64_t imageArea_ = 0;  // the stream's end when past the image
  uint64_t StreamEnd() const { return imageArea_ > imageSize_ ? imageArea_ : imageSize_; }
  uint64_t streamPos_ = 0;  // the host's stream position
  uint64_t loadPos_ = 0;    // next image byte the engine loads
  uint32_t ringWrite_ = 0;  // next ring byte the engine writes
  uint32_t msErrors_ = 0;
  uint64_t msDoneNs_ = 0;

  struct StuckBits {
    uint32_t addr, ones, zeros;
    bool once;
  };
  std::vector<StuckBits> stuck_;

  std::vector<BoardFault> faults_;
  uint64_t faultCount_ = 0;
  BoardStats stats_;
};

}  // namespace sim
