#include "sim/board/Board.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "sim/nand/NandPagePool.h"

namespace sim {

using namespace board;

namespace {

constexpr size_t kMaxKeptFaults = 256;

// The OR over i of a[i] ^ b[i] (b null: of a[i] ^ c), eight words at a time
// where SSE2 is there: nonzero under a mask where some word differs there.
uint16_t XorOr16(const uint16_t* a, const uint16_t* b, uint16_t c, size_t n) {
  size_t k = 0;
  uint16_t acc = 0;
#ifdef __SSE2__
  __m128i x = _mm_setzero_si128();
  if (b) {
    for (; k + 8 <= n; k += 8)
      x = _mm_or_si128(x, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
  } else {
    const __m128i cv = _mm_set1_epi16(static_cast<short>(c));
    for (; k + 8 <= n; k += 8)
      x = _mm_or_si128(x, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)), cv));
  }
  x = _mm_or_si128(x, _mm_srli_si128(x, 8));
  x = _mm_or_si128(x, _mm_srli_si128(x, 4));
  x = _mm_or_si128(x, _mm_srli_si128(x, 2));
  acc = static_cast<uint16_t>(_mm_cvtsi128_si32(x));
#endif
  for (; k < n; ++k) acc = static_cast<uint16_t>(acc | (a[k] ^ (b ? b[k] : c)));
  return acc;
}

inline int PopCount16(uint32_t v) {
  return __builtin_popcount(v & 0xFFFFu);
}

}  // namespace

const char* FaultKindName(FaultKind k) {
  switch (k) {
    case FaultKind::Unmapped:
      return "unmapped";
    case FaultKind::Width:
      return "width";
    case FaultKind::ReadOnly:
      return "read-only";
    case FaultKind::CycleWhileMasks:
      return "cycle while switch masks loaded";
    case FaultKind::CycleWhileBusy:
      return "cycle while state machine busy";
    case FaultKind::CleAndAle:
      return "CLE and ALE both high";
    case FaultKind::StartWhileBusy:
      return "start while busy";
  }
  return "?";
}

Board::Board(const BoardConfig& cfg) : cfg_(cfg) {
  // The four sockets share one page store: programmed alike, they keep one
  // copy of each page.
  auto pool = std::make_shared<NandPagePool>();
  for (auto& d : devices_) {
    d = std::make_unique<NandDevice>(clock_, NandConfig{}, pool);
    d->OutEpochShare(&outEpoch_);  // one counter for the kept status-poll answer to watch
  }
  const uint32_t ver = cfg_.fpgaVersion & 0xFFFF;
  const uint32_t top = cfg_.fpgaVersion >> 24;
  accel_ = ver == 0xF110 || ver == 0xF111 || ver == 0xF112;
  streaming_ = ver == 0xF112;
  revision_ = streaming_ ? 0 : (accel_ ? top : 0);
  pageRam1_.assign(kPageRam1Bytes, 0);
  pageRam3_.assign(kPageRam3Bytes, 0);
  addrRam_.assign(kAddrRamWords * 4, 0);
  ring_.assign(kRingBytes, 0);
  BuildRegisters();
  powered_ = cfg_.poweredAtStart;
  for (auto& d : devices_) d->SetPower(powered_);
  Reset();
}

Board::~Board() {
  Uninstall();
  for (auto& d : devices_) d->OutEpochShare(nullptr);  // the counter goes with the board
}

void Board::Install() {
  plat::RegBusInstall(this);
  plat::CpuSpinHookInstall(&Board::SpinHook, this);
  installed_ = true;
}

void Board::Uninstall() {
  if (!installed_) return;
  if (plat::g_regBus == this) plat::RegBusInstall(nullptr);
  plat::CpuSpinHookInstall(nullptr, nullptr);
  installed_ = false;
}

void Board::SpinHook(void* ctx, uint64_t ns) {
  static_cast<Board*>(ctx)->clock_.AdvanceNs(ns);
}

// ---------------------------------------------------------------------------
// Register file

void Board::AddReg(RegId id, const char* name, uint32_t addr, uint8_t width, uint32_t reset,
                   uint32_t writable, ReadHook rd, WriteHook wr, bool readOnly) {
  Reg& r = regs_[id];
  r = Reg{name, addr, width, reset, writable, reset, rd, wr, readOnly};
  const uint32_t off = addr - kBlockBase;
  if (off < kRegPageBytes) {
    const uint32_t slot = off >> 1;
    slotReg_[slot] = &r;
    if (width == 32) slotReg_[slot + 1] = &r;
    uint8_t fast = 0;
    if (width == 16) {
      if (!rd) fast |= kFastR16;
      if (!readOnly && !wr) fast |= kFastW16;
    } else if (!(off & 3)) {
      if (!rd) fast |= kFastR32;
      if (!readOnly) fast |= kFastW32;
      if (wr == &Board::OnControl) fast |= kFastCe;
    }
    slotFast_[slot] = fast;
    if (width == 32) slotFast_[slot + 1] = 0;
  } else {
    farRegs_.push_back(&r);
  }
}

void Board::AddRam(uint32_t start, uint32_t size, uint8_t* mem, bool readOnly) {
  rams_.push_back(Ram{start, size, mem, readOnly});
}

void Board::BuildRegisters() {
  std::fill(std::begin(slotReg_), std::end(slotReg_), nullptr);
  std::fill(std::begin(slotFast_), std::end(slotFast_), uint8_t{0});
  constexpr uint32_t kAll = 0xFFFFFFFFu;
  AddReg(rControl, "control", Addr(kOffControl), 32, 0, kAll, nullptr, &Board::OnControl);
  AddReg(rDrive, "drive", Addr(kOffDrive), 32, 0, kAll);
  AddReg(rVersion, "version", Addr(kOffVersion), 32, cfg_.fpgaVersion, 0, nullptr, nullptr, true);
  AddReg(rScope, "scope", Addr(kOffScope), 16, 0, 0xFFFF);
  AddReg(rCompareData, "compare data", Addr(kOffCompareData), 16, 0, 0xFFFF);
  AddReg(rCompareMask, "compare mask", Addr(kOffCompareMask), 16, 0, 0xFFFF);
  AddReg(rSocketCtrl, "socket control", Addr(kOffSocketCtrl), 16,
         static_cast<uint32_t>((cfg_.dutsOn & 0xF) << kSktDutEnableShift), 0xFFFF, nullptr,
         &Board::OnSocketCtrl);
  AddReg(rMode, "mode", Addr(kOffMode), 16, cfg_.pinGroups, 0xFFFFu & ~uint32_t{cfg_.pinGroups});
  AddReg(rNandMode, "NAND mode", Addr(kOffNandMode), 16, 0, 0xFFFF, nullptr, &Board::OnNandMode);
  AddReg(rDataSelect, "per-DUT data select", Addr(kOffDataSelect), 16, 0, 0xFFFF);
  // Only the strobe byte exists; the high byte reads 0.
  AddReg(rLegacyStrobe, "legacy strobe", Addr(kOffLegacyStrobe), 16, 0, 0x00FF);
  AddReg(rOscFreq, "oscillator frequency", Addr(kOffOscFreq), 32, 0, kAll);
  for (int d = 0; d < 4; ++d) {
    AddReg(static_cast<RegId>(rDutData0 + d), "per-DUT data", Addr(kOffDutData0 + 2u * d), 16, 0, 0xFFFF);
    AddReg(static_cast<RegId>(rReadBack0 + d), "per-DUT read-back", Addr(kOffDutReadBack0 + 2u * d), 16, 0, 0,
           nullptr, nullptr, true);
  }
  // InitPins clears the pin routing register on every FPGA kind.
  AddReg(rPinRouting, "pin routing", Addr(kOffPinRouting), 32, 0, kAll);
  if (accel_) {
    AddReg(rSmControl, "SM control", Addr(kOffSmControl), 32, 0, kSmClear | kSmDataInputSel,
           &Board::ReadSmControl, &Board::OnSmControl);
    AddReg(rSmConfig, "SM configuration", Addr(kOffSmConfig), 32, 0, kAll);
    AddReg(rSmTransfer, "SM transfer", Addr(kOffSmTransfer), 32, 0, kAll);
    AddReg(rSmCompResult, "SM compare result", Addr(kOffSmCompResult), 32, 0, 0, nullptr, nullptr, true);
    AddReg(rSwitchMask1, "switch mask 1", Addr(kOffSwitchMask1), 32, 0, kAll, nullptr, &Board::OnSwitchMask);
    AddReg(rSwitchMask2, "switch mask 2", Addr(kOffSwitchMask2), 32, 0, kAll, nullptr, &Board::OnSwitchMask);
    AddReg(rSwitchMask3, "switch mask 3", Addr(kOffSwitchMask3), 32, 0, kAll, nullptr, &Board::OnSwitchMask);
    AddReg(rBitErrors, "bit-error result", Addr(kOffBitErrors), 32, 0, 0, nullptr, nullptr, true);
    AddReg(rExtPins, "external pins", Addr(kOffExtPins), 32, 0, kAll);
    if (!streaming_ && revision_ >= 6) AddReg(rBusyWait, "busy wait", Addr(kOffBusyWait), 32, 0, kAll);
    AddRam(Addr(kOffAddrRam), kAddrRamWords * 4, addrRam_.data(), false);
    // The switch-mask and reset paths set the multiplexer, wrap mode and page
    // count on every accelerator FPGA; only the streaming one loads.
    AddReg(rMsCtrl, "mass-storage control", kMsCtrlAddr, 32, 0, kMsHalf | kMsWrap | kMsPagesMask | kMsMuxMask,
           &Board::ReadMsCtrl, &Board::OnMsCtrl);
    if (streaming_) {
      AddReg(rStreamRamOffset, "streaming page-RAM offset", Addr(kOffStreamRamOffset), 32, 0, kAll);
      AddReg(rMsRamAddr, "mass-storage page-RAM address", Addr(kOffMsRamAddr), 32, 0, 0,
             &Board::ReadMsRamAddr, &Board::OnMsRamAddr);
      AddReg(rStreamCount1, "stream page count 1", kStreamCount1Addr, 32, 0, kAll);
      AddReg(rStreamCount2, "stream page count 2", kStreamCount2Addr, 32, 0, kAll);
      AddRam(Addr(kOffRing), kRingBytes, ring_.data(), false);
      AddRam(kRingWindowAddr, kRingBytes, ring_.data(), true);
    } else {
      AddRam(Addr(kOffPageRam1), kPageRam1Bytes, pageRam1_.data(), false);
      if (revision_ >= 4) AddRam(Addr(kOffPageRam3), kPageRam3Bytes, pageRam3_.data(), false);
    }
  }
  AddReg(rCounter, "free-running counter", kCounterAddr, 16, 0, 0, &Board::ReadCounter, nullptr, true);

  // Memory controller: the FPGA window on chip select 3 (type 1) or 0 (type 2).
  uint32_t br[8] = {0xFE000001u, 0, 0, 0xFC000001u, 0, 0, 0, 0};
  uint32_t orr[8] = {0xFF800020u, 0, 0, 0xFF000010u, 0, 0, 0, 0};
  const uint32_t fpgaOr =
      0xFFF00000u | ((cfg_.waitStates & 0xF) << 4) | (cfg_.orPatchBit ? 0x8000u : 0u) | 0x0006u;
  if (cfg_.boardType == BoardType::Type1) {
    br[3] = kFpgaWindowBase | 1u;
    orr[3] = fpgaOr;
  } else if (cfg_.boardType == BoardType::Type2) {
    br[0] = kFpgaWindowBase | 1u;
    orr[0] = fpgaOr;
  }
  for (int n = 0; n < 8; ++n) {
    AddReg(static_cast<RegId>(rMemCtrl0 + 2 * n), "BR", kImmrBase + kOffBR0 + 8u * n, 32, br[n], kAll);
    AddReg(static_cast<RegId>(rMemCtrl0 + 2 * n + 1), "OR", kImmrBase + kOffOR0 + 8u * n, 32, orr[n], kAll);
  }
}

void Board::Reset() {
  for (auto& r : regs_) r.value = r.reset;
  enabledDuts_ = static_cast<uint8_t>((regs_[rSocketCtrl].value >> kSktDutEnableShift) & 0xF);
  masksLoaded_ = false;
  ceKey_ = 0;  // no key: the next update compares every DUT
  poll_.valid = false;
  for (int d = 0; d < 4; ++d) {
    ceAsserted_[d] = !pinCeHigh_;
    devices_[d]->SetChipEnable(ceAsserted_[d]);
    devices_[d]->SetWriteProtect(writeProtect_);
  }
}

Board::Reg* Board::FindFarReg(uint32_t addr, int& half) {
  // The polls of a status register outside the page repeat one address:
  // the last one found is answered first.
  if (addr == farHitAddr_) {
    half = farHitHalf_;
    return farHit_;
  }
  for (Reg* r : farRegs_) {
    if (addr == r->addr || (r->width == 32 && addr == r->addr + 2)) {
      half = addr != r->addr;
      farHitAddr_ = addr;
      farHitHalf_ = half;
      farHit_ = r;
      return r;
    }
  }
  return nullptr;
}

const Board::Ram* Board::FindRam(uint32_t addr) const {
  for (const Ram& m : rams_)
    if (addr - m.start < m.size) return &m;
  return nullptr;
}

uint32_t Board::StuckApply(uint32_t addr, uint32_t v) {
  for (size_t i = 0; i < stuck_.size(); ++i) {
    const StuckBits& s = stuck_[i];
    if (s.addr != addr) continue;
    if (s.once) {
      v = s.ones;
      stuck_.erase(stuck_.begin() + static_cast<long>(i));
      return v;
    }
    v = (v | s.ones) & ~s.zeros;
  }
  return v;
}

void Board::StuckBitsSet(uint32_t addr, uint32_t stuckOnes, uint32_t stuckZeros) {
  stuck_.push_back(StuckBits{addr, stuckOnes, stuckZeros, false});
}
void Board::ReadOverrideOnce(uint32_t addr, uint32_t value) {
  stuck_.insert(stuck_.begin(), StuckBits{addr, value, 0, true});
}
void Board::StuckBitsClear() {
  stuck_.clear();
}
void Board::DutStuckBusy(int dut, bool stuck) {
  stuckBusy_[static_cast<size_t>(dut & 3)] = stuck;
}

void Board::Fault(FaultKind k, uint32_t addr, uint8_t width, bool write, uint32_t value) {
  ++faultCount_;
  if (faults_.size() < kMaxKeptFaults)
    faults_.push_back(BoardFault{k, addr, width, write, value, clock_.NowNs()});
}

size_t Board::FaultCount(FaultKind k) const {
  return static_cast<size_t>(
      std::count_if(faults_.begin(), faults_.end(), [k](const BoardFault& f) { return f.kind == k; }));
}

void Board::FaultsClear() {
  faults_.clear();
  faultCount_ = 0;
}

// ---------------------------------------------------------------------------
// Bus accesses

// The hot registers of the standard path (the data windows' neighbours, the
// per-DUT data and select registers, the control register) are taken
// straight from the slot tables; everything else, and every read while
// stuck bits are set, goes through the general decoding (the *Slow forms).

uint16_t Board::Read16(uint32_t addr) {
  Tick();
  const uint32_t off = addr - kBlockBase;
  if (off == kOffGangWindow) return GangRead();
  if (off < kRegPageBytes && !(off & 1) && (slotFast_[off >> 1] & kFastR16) && stuck_.empty())
    return static_cast<uint16_t>(slotReg_[off >> 1]->value);
  return Read16Slow(addr);
}

void Board::Write16(uint32_t addr, uint16_t value) {
  Tick();
  const uint32_t off = addr - kBlockBase;
  if (off == kOffGangWindow) return GangWrite(value);
  if (off < kRegPageBytes && !(off & 1) && (slotFast_[off >> 1] & kFastW16)) {
    Reg& r = *slotReg_[off >> 1];
    r.value = (r.value & ~r.writable) | (value & r.writable);
    return;
  }
  Write16Slow(addr, value);
}

uint32_t Board::Read32(uint32_t addr) {
  Tick();
  const uint32_t off = addr - kBlockBase;
  if (off < kRegPageBytes && !(off & 3) && (slotFast_[off >> 1] & kFastR32) && stuck_.empty())
    return slotReg_[off >> 1]->value;
  return Read32Slow(addr);
}

void Board::Write32(uint32_t addr, uint32_t value) {
  Tick();
  const uint32_t off = addr - kBlockBase;
  if (off < kRegPageBytes && !(off & 3) && (slotFast_[off >> 1] & kFastW32)) {
    Reg& r = *slotReg_[off >> 1];
    if (!(slotFast_[off >> 1] & kFastCe)) return RegWrite(r, value);
    r.value = (r.value & ~r.writable) | (value & r.writable);
    return UpdateChipEnables();
  }
  Write32Slow(addr, value);
}

uint16_t Board::Read16Slow(uint32_t addr) {
  if (addr == Addr(kOffGangWindow)) return GangRead();
  int half = 0;
  if (Reg* r = FindReg(addr, half)) {
    if (r->width == 16) return static_cast<uint16_t>(Stuck(addr, RegRead(*r)));
    const uint32_t v = Stuck(r->addr, RegRead(*r));
    return static_cast<uint16_t>(half ? v : v >> 16);
  }
  if (addr == Addr(kOffSingleWindow)) return SingleRead();
  if (const Ram* m = FindRam(addr)) {
    if (!(addr & 1)) return plat::GetBE16(m->mem + (addr - m->start));
    Fault(FaultKind::Width, addr, 16, false, 0);
    return 0xFFFF;
  }
  Fault(FaultKind::Unmapped, addr, 16, false, 0);
  return 0xFFFF;
}

void Board::Write16Slow(uint32_t addr, uint16_t value) {
  if (addr == Addr(kOffGangWindow)) return GangWrite(value);
  int half = 0;
  if (Reg* r = FindReg(addr, half)) {
    if (r->readOnly) return Fault(FaultKind::ReadOnly, addr, 16, true, value);
    if (r->width == 16) return RegWrite(*r, value);
    const uint32_t merged =
        half ? (r->value & 0xFFFF0000u) | value : (r->value & 0x0000FFFFu) | (uint32_t{value} << 16);
    return RegWrite(*r, merged);
  }
  if (addr == Addr(kOffSingleWindow)) return SingleWrite(value);
  if (const Ram* m = FindRam(addr)) {
    if (m->readOnly) return Fault(FaultKind::ReadOnly, addr, 16, true, value);
    if (addr & 1) return Fault(FaultKind::Width, addr, 16, true, value);
    RamWritten(m->mem);
    return plat::PutBE16(m->mem + (addr - m->start), value);
  }
  Fault(FaultKind::Unmapped, addr, 16, true, value);
}

uint32_t Board::Read32Slow(uint32_t addr) {
  if (addr == Addr(kOffGangWindow) || addr == Addr(kOffSingleWindow)) {
    Fault(FaultKind::Width, addr, 32, false, 0);
    return 0xFFFFFFFFu;
  }
  int half = 0;
  if (Reg* r = FindReg(addr, half)) {
    if (r->width == 32 && !half) return Stuck(addr, RegRead(*r));
    Fault(FaultKind::Width, addr, 32, false, 0);
    return 0xFFFFFFFFu;
  }
  if (const Ram* m = FindRam(addr)) {
    if (!(addr & 3)) return Stuck(addr, plat::GetBE32(m->mem + (addr - m->start)));
    Fault(FaultKind::Width, addr, 32, false, 0);
    return 0xFFFFFFFFu;
  }
  Fault(FaultKind::Unmapped, addr, 32, false, 0);
  return 0xFFFFFFFFu;
}

void Board::Write32Slow(uint32_t addr, uint32_t value) {
  if (addr == Addr(kOffGangWindow) || addr == Addr(kOffSingleWindow))
    return Fault(FaultKind::Width, addr, 32, true, value);
  int half = 0;
  if (Reg* r = FindReg(addr, half)) {
    if (r->width != 32 || half) return Fault(FaultKind::Width, addr, 32, true, value);
    if (r->readOnly) return Fault(FaultKind::ReadOnly, addr, 32, true, value);
    return RegWrite(*r, value);
  }
  if (const Ram* m = FindRam(addr)) {
    if (m->readOnly) return Fault(FaultKind::ReadOnly, addr, 32, true, value);
    if (addr & 3) return Fault(FaultKind::Width, addr, 32, true, value);
    RamWritten(m->mem);
    return plat::PutBE32(m->mem + (addr - m->start), value);
  }
  Fault(FaultKind::Unmapped, addr, 32, true, value);
}

void Board::ReadBlock32(uint32_t addr, uint32_t* dst, size_t words) {
  const Ram* m = FindRam(addr);
  const uint64_t bytes = uint64_t{words} * 4;
  if (!m || (addr & 3) || addr - m->start + bytes > m->size || !stuck_.empty())
    return RegBus::ReadBlock32(addr, dst, words);
  // One access per word, stepped once: nothing else observes the bus meanwhile.
  clock_.AdvanceNs(cfg_.accessNs * words);
  stats_.accesses += words;
  const uint8_t* p = m->mem + (addr - m->start);
  plat::BE32Copy(p, dst, words);
  if (sm_.active && clock_.NowNs() >= sm_.nextNs) SmStep();
}

void Board::WriteBlock32(uint32_t addr, const uint32_t* src, size_t words) {
  const Ram* m = FindRam(addr);
  const uint64_t bytes = uint64_t{words} * 4;
  if (!m || m->readOnly || (addr & 3) || addr - m->start + bytes > m->size)
    return RegBus::WriteBlock32(addr, src, words);
  clock_.AdvanceNs(cfg_.accessNs * words);
  stats_.accesses += words;
  RamWritten(m->mem);
  uint8_t* p = m->mem + (addr - m->start);
  plat::BE32Copy(src, p, words);
  if (sm_.active && clock_.NowNs() >= sm_.nextNs) SmStep();
}

// Runs of gang data cycles. While the accelerator is idle and no switch masks
// are loaded, a run of data-window cycles is observed by the devices alone
// (the clock steps no state machine), and a device whose next cycles are plain
// page-register transfers gives the same words at any clock time. Such a run
// is taken in one step: the clock and the counters advance by the whole run
// and each device moves its words in one block. Anything else goes cycle by
// cycle, exactly as single accesses would.

bool Board::GangDataCycle() const {
  const uint32_t ctrl = regs_[rControl].value;
  return (ctrl & CleBits()) == 0 && (ctrl & AleBits()) == 0 && regs_[rDataSelect].value == 0;
}

bool Board::GangInPlain(size_t count) const {
  for (int d = 0; d < 4; ++d)
    if ((enabledDuts_ & (1u << d)) && !devices_[d]->DataInPlain(static_cast<uint32_t>(count))) return false;
  return true;
}

// Called at the clock time of the run's first read: each device takes what
// that read would do first (the switch to register output).
bool Board::GangOutPlain(size_t count) {
  bool plain = true;
  for (int d = 0; d < 4; ++d)
    if ((enabledDuts_ & (1u << d)) && !devices_[d]->DataOutPlain(static_cast<uint32_t>(count))) plain = false;
  return plain;
}

// count gang reads of plain devices, as GangRead would give them; cmp, when
// set, is the value written to the compare-data register before each read.
// dst (optional) gets each read's mismatch bits; returns their OR.
uint16_t Board::GangReadPlain(const uint16_t* cmp, uint16_t* dst, size_t count) {
  stats_.gangReads += count;
  const uint32_t mask = ~regs_[rCompareMask].value & 0xFFFFu;
  const bool perDut = (regs_[rNandMode].value & kNandModePerDutCompare) != 0;
  Reg& cmpReg = regs_[rCompareData];
  const uint32_t kept = cmpReg.value & ~cmpReg.writable;
  const uint16_t* view[4];
  uint32_t expect[4];
  uint16_t bit[4];
  int duts[4];
  int n = 0;
  for (int d = 0; d < 4; ++d) {
    if (!(enabledDuts_ & (1u << d))) continue;
    view[n] = devices_[d]->DataOutView(static_cast<uint32_t>(count));
    expect[n] = perDut ? regs_[rDutData0 + d].value : cmpReg.value;
    bit[n] = static_cast<uint16_t>(1u << d);
    duts[n] = d;
    ++n;
  }
  // Only the low 16 bits of an expected value meet the mask. Socket by
  // socket: a socket's bit is set in a read's result where its word differs.
  const uint16_t m16 = static_cast<uint16_t>(mask);
  const uint16_t keptLo = static_cast<uint16_t>(kept);
  const uint16_t wrLo = static_cast<uint16_t>(cmpReg.writable);
  const bool plainCmp = keptLo == 0 && wrLo == 0xFFFF;
  if (dst) std::fill(dst, dst + count, uint16_t{0});
  const bool fixed = perDut || !cmp;
  uint16_t anys[4];
  uint16_t acc = 0;
  for (int k = 0; k < n; ++k) {
    const uint16_t* v = view[k];
    const uint16_t e = static_cast<uint16_t>(expect[k]);
    auto want = [&](size_t i) { return fixed ? e : static_cast<uint16_t>(keptLo | (cmp[i] & wrLo)); };
    uint16_t any = 0;
    if (fixed || plainCmp) {
      // Sockets whose devices read the same words (the page store keeps one
      // copy of a page programmed alike; erased pages read from one shared
      // page) share one pass; erased words need no pass at all.
      const uint16_t* b = fixed ? nullptr : cmp;
      int same = -1;
      for (int j = 0; j < k && same < 0; ++j)
        if (view[j] == v && (b || static_cast<uint16_t>(expect[j]) == e)) same = j;
      if (same >= 0)
        any = anys[same];
      else if (NandDevice::ErasedView(v, static_cast<uint32_t>(count)))
        any = b ? XorOr16(b, nullptr, 0xFFFF, count) : static_cast<uint16_t>(0xFFFF ^ e);
      else
        any = XorOr16(v, b, e, count);
    } else {
      for (size_t i = 0; i < count; ++i) any = static_cast<uint16_t>(any | (v[i] ^ want(i)));
    }
    anys[k] = any;
    if (!(any & m16)) continue;
    acc = static_cast<uint16_t>(acc | bit[k]);
    if (dst) {
      for (size_t i = 0; i < count; ++i)
        if ((v[i] ^ want(i)) & m16) dst[i] = static_cast<uint16_t>(dst[i] | bit[k]);
    }
  }
  for (int k = 0; k < n; ++k) regs_[rReadBack0 + duts[k]].value = view[k][count - 1];
  if (cmp) RegWrite(cmpReg, cmp[count - 1]);
  return acc;
}

void Board::WriteRepeat16(uint32_t addr, const uint16_t* src, size_t count) {
  if (addr != Addr(kOffGangWindow)) return RegBus::WriteRepeat16(addr, src, count);
  if (count && GangRunsPlain() && GangDataCycle() && GangInPlain(count)) {
    AdvanceAccesses(count);
    stats_.gangWrites += count;
    for (int d = 0; d < 4; ++d)
      if (enabledDuts_ & (1u << d)) devices_[d]->DataInBlock(src, static_cast<uint32_t>(count));
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    Tick();
    GangWrite(src[i]);
  }
}

void Board::ReadRepeat16(uint32_t addr, uint16_t* dst, size_t count) {
  if (addr != Addr(kOffGangWindow)) return RegBus::ReadRepeat16(addr, dst, count);
  size_t i = 0;
  if (count && GangRunsPlain()) {
    AdvanceAccesses(1);  // the first read
    if (GangOutPlain(count)) {
      AdvanceAccesses(count - 1);
      GangReadPlain(nullptr, dst, count);
      return;
    }
    dst[i++] = GangRead();
  }
  for (; i < count; ++i) {
    Tick();
    dst[i] = GangRead();
  }
}

// The compare-data register fed word by word, each word answered by a gang
// read: two accesses per word, each stepped as Write16 and Read16 would.
uint16_t Board::WriteReadRepeat16(uint32_t writeAddr, uint32_t readAddr, const uint16_t* src, size_t count) {
  if (writeAddr != Addr(kOffCompareData) || readAddr != Addr(kOffGangWindow))
    return RegBus::WriteReadRepeat16(writeAddr, readAddr, src, count);
  Reg& cmp = regs_[rCompareData];
  uint16_t acc = 0;
  size_t i = 0;
  if (count && GangRunsPlain()) {
    AdvanceAccesses(1);  // the first compare-data write
    RegWrite(cmp, src[0]);
    AdvanceAccesses(1);  // the first read
    if (GangOutPlain(count)) {
      AdvanceAccesses(2 * (count - 1));
      return GangReadPlain(src, nullptr, count);
    }
    acc = GangRead();
    i = 1;
  }
  for (; i < count; ++i) {
    Tick();
    RegWrite(cmp, src[i]);
    Tick();
    acc = static_cast<uint16_t>(acc | GangRead());
  }
  return acc;
}

// ---------------------------------------------------------------------------
// Standard path

void Board::CheckStandardCycle(uint32_t addr) {
  if (masksLoaded_)
    Fault(FaultKind::CycleWhileMasks, addr, 16, false, 0);
  else if (sm_.active)
    Fault(FaultKind::CycleWhileBusy, addr, 16, false, 0);
}

void Board::GangWrite(uint16_t v) {
  ++stats_.gangWrites;
  if (masksLoaded_ || sm_.active) CheckStandardCycle(Addr(kOffGangWindow));
  const uint32_t ctrl = regs_[rControl].value;
  const bool cle = (ctrl & CleBits()) != 0;
  const bool ale = (ctrl & AleBits()) != 0;
  if (cle && ale) Fault(FaultKind::CleAndAle, Addr(kOffGangWindow), 16, true, v);
  const uint16_t sel = static_cast<uint16_t>(regs_[rDataSelect].value);
  if (!cle && !ale && sel == 0) {  // a data word, the same for every socket
    for (int d = 0; d < 4; ++d)
      if (enabledDuts_ & (1u << d)) devices_[d]->DataIn(v);
    return;
  }
  for (int d = 0; d < 4; ++d) {
    if (!(enabledDuts_ & (1u << d))) continue;
    const uint16_t val = static_cast<uint16_t>((v & ~sel) | (regs_[rDutData0 + d].value & sel));
    NandDevice& dev = *devices_[d];
    if (cle)
      dev.CommandCycle(static_cast<uint8_t>(val));
    else if (ale)
      dev.AddressCycle(static_cast<uint8_t>(val));
    else
      dev.DataIn(val);
  }
}

// A status poll repeats while a device is busy: the same gang read of
// devices in status output, with nothing else on the bus in between. Such a
// read gives the same words until the earliest busy device's end time, so
// its answer is kept and given again while no other access was made, the
// clock is before that time and no device's output state changed (the
// clock, the counters and the read-back registers still move exactly as a
// read of each device would move them).
uint16_t Board::GangRead() {
  ++stats_.gangReads;
  if (masksLoaded_ || sm_.active) {
    CheckStandardCycle(Addr(kOffGangWindow));
    poll_.valid = false;
    return GangReadDevices();
  }
  if (poll_.valid && stats_.accesses == poll_.access + 1 && clock_.NowNs() - poll_.atNs < poll_.spanNs &&
      outEpoch_ == poll_.epoch) {
    poll_.access = stats_.accesses;
    return poll_.result;
  }
  return GangReadDevices();
}

uint16_t Board::GangReadDevices() {
  const uint32_t mask = ~regs_[rCompareMask].value & 0xFFFFu;
  const bool perDut = (regs_[rNandMode].value & kNandModePerDutCompare) != 0;
  const uint32_t common = regs_[rCompareData].value;
  uint16_t mismatch = 0;
  bool holds = !masksLoaded_ && !sm_.active;
  uint64_t until = ~uint64_t{0};
  for (int d = 0; d < 4; ++d) {
    if (!(enabledDuts_ & (1u << d))) continue;
    NandDevice& dev = *devices_[d];
    uint16_t got;
    uint64_t t;
    if (holds && dev.StatusOutHolds(&got, &t)) {
      until = std::min(until, t);
    } else {
      holds = false;
      got = dev.DataOut();
    }
    regs_[rReadBack0 + d].value = got;
    const uint32_t expect = perDut ? regs_[rDutData0 + d].value : common;
    if ((got ^ expect) & mask) mismatch = static_cast<uint16_t>(mismatch | (1u << d));
  }
  poll_.valid = holds;
  if (holds) {
    poll_.access = stats_.accesses;
    poll_.atNs = clock_.NowNs();
    poll_.spanNs = until - poll_.atNs;  // until is later: the words were read before it
    poll_.epoch = outEpoch_;
    poll_.result = mismatch;
  }
  return mismatch;
}

// The single-socket window reads the DUT that socket control bits 9..8 name
// while single-socket mode is on; with the mode off it reads the lowest
// enabled DUT. A DUT that is not enabled answers a floating bus.
int Board::SingleDut() const {
  if (regs_[rMode].value & kModeSingleSocket) {
    const int d = static_cast<int>((regs_[rSocketCtrl].value >> kSktSingleDutShift) & 3);
    return (enabledDuts_ & (1u << d)) ? d : -1;
  }
  for (int d = 0; d < 4; ++d)
    if (enabledDuts_ & (1u << d)) return d;
  return -1;
}

uint16_t Board::SingleRead() {
  ++stats_.singleReads;
  CheckStandardCycle(Addr(kOffSingleWindow));
  const int d = SingleDut();
  return d < 0 ? 0xFFFF : devices_[d]->DataOut();
}

void Board::SingleWrite(uint16_t v) {
  CheckStandardCycle(Addr(kOffSingleWindow));
  const int d = SingleDut();
  if (d < 0) return;
  const uint32_t ctrl = regs_[rControl].value;
  if (ctrl & CleBits())
    devices_[d]->CommandCycle(static_cast<uint8_t>(v));
  else if (ctrl & AleBits())
    devices_[d]->AddressCycle(static_cast<uint8_t>(v));
  else
    devices_[d]->DataIn(v);
}

// Chip enable of DUT d: control bit d (low = enabled) in per-socket CE mode,
// else the host's chip-enable pin, common to all four.
void Board::ApplyChipEnables() {
  const bool perSocket = (regs_[rNandMode].value & kNandModePerSocketCe) != 0;
  const uint32_t ctrl = regs_[rControl].value;
  ceKey_ = CeKey();
  for (int d = 0; d < 4; ++d) {
    const bool asserted = perSocket ? !(ctrl & (1u << d)) : !pinCeHigh_;
    if (asserted != ceAsserted_[d]) {
      ceAsserted_[d] = asserted;
      devices_[d]->SetChipEnable(asserted);
    }
  }
}

void Board::OnControl(Reg&, uint32_t) {
  UpdateChipEnables();
}
void Board::OnNandMode(Reg&, uint32_t) {
  UpdateChipEnables();
}
void Board::OnSocketCtrl(Reg& r, uint32_t) {
  enabledDuts_ = static_cast<uint8_t>((r.value >> kSktDutEnableShift) & 0xF);
}
void Board::OnSwitchMask(Reg&, uint32_t) {
  masksLoaded_ = regs_[rSwitchMask1].value || regs_[rSwitchMask2].value || regs_[rSwitchMask3].value;
}

uint32_t Board::ReadCounter(const Reg&) {
  return static_cast<uint32_t>((clock_.NowNs() / kCounterTickNs) & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Accelerator state machine
//
// A start latches the enabled DUTs, the configuration, the transfer register
// and the data source. A program sends 80h, the address set and `count`
// words at once (the devices latch them), 10h after the transfer time, then
// waits for every DUT's ready line; interleaved verify then reads the page
// back as a compare does. A compare sends 00h, the address set and 30h when
// configured, waits, reads `count` words from every DUT and compares them
// with the page RAM under the compare mask. A DUT still busy after
// smTimeoutNs is given up and reported as not finished; the machine then goes
// idle. Each phase runs on the first bus access at or after its time.

uint16_t Board::SmDataWord(uint32_t i) const {
  const Ram& m = *sm_.srcRam;
  if (sm_.wide) {
    uint32_t off = sm_.srcOff + 2 * i;
    if (sm_.srcWraps) {
      off %= m.size;
      return static_cast<uint16_t>((m.mem[off] << 8) | m.mem[(off + 1) % m.size]);
    }
    return off + 1 < m.size ? plat::GetBE16(m.mem + off) : 0xFFFF;
  }
  uint32_t off = sm_.srcOff + i;
  if (sm_.srcWraps) return m.mem[off % m.size];
  return off < m.size ? m.mem[off] : 0xFF;
}

// Words [0, n) of the source as SmDataWord gives them, converted once for all
// sockets: straight runs of the page RAM, the wrap seam word by word.
void Board::SmDataWords(uint16_t* out, uint32_t n) const {
  const Ram& m = *sm_.srcRam;
  uint32_t i = 0;
  if (!sm_.wide) {
    for (; i < n; ++i) out[i] = SmDataWord(i);
    return;
  }
  while (i < n) {
    uint32_t off = sm_.srcOff + 2 * i;
    if (sm_.srcWraps) off %= m.size;
    uint32_t run = off < m.size ? std::min(n - i, (m.size - off) / 2) : 0;
    if (run == 0) {
      if (!sm_.srcWraps) {
        std::fill(out + i, out + n, static_cast<uint16_t>(0xFFFF));
        return;
      }
      out[i] = SmDataWord(i);
      ++i;
      continue;
    }
    plat::BusWordsGet(m.mem + off, out + i, run);
    i += run;
  }
}

// The source words [0, n) of the current start: the ones kept from an earlier
// start when they came from the same unwritten RAM the same way, else
// converted now.
const uint16_t* Board::SmSourceWords(uint32_t n) {
  const Ram& m = *sm_.srcRam;
  if (smWordsMem_ != m.mem || smWordsOff_ != sm_.srcOff || smWordsN_ != n || smWordsWide_ != sm_.wide ||
      smWordsWraps_ != sm_.srcWraps) {
    smWords_.resize(n);
    SmDataWords(smWords_.data(), n);
    smWordsMem_ = m.mem;
    smWordsOff_ = sm_.srcOff;
    smWordsN_ = n;
    smWordsWide_ = sm_.wide;
    smWordsWraps_ = sm_.srcWraps;
    smWordsOnes_ = -1;
  }
  return smWords_.data();
}

// True when every kept source word has all the bits a compare looks at set
// (FFFFh on x16, FFh on x8): then an erased page matches under any mask.
bool Board::SmSourceAllOnes() {
  if (smWordsOnes_ < 0)
    smWordsOnes_ = XorOr16(smWords_.data(), nullptr, smWordsWide_ ? 0xFFFF : 0x00FF, smWordsN_) == 0 ? 1 : 0;
  return smWordsOnes_ == 1;
}

void Board::SmIssueAddress(NandDevice& dev, int dut) {
  // Byte dut of each big-endian address word: the word's byte 3 - dut.
  const uint8_t* w = addrRam_.data() + 4 * sm_.addrWord + (3 - dut);
  uint8_t bytes[kCfgAddrBytesMask];
  for (uint32_t c = 0; c < sm_.nAddr; ++c) bytes[c] = w[4 * c];
  dev.AddressCycles(bytes, sm_.nAddr);
}

void Board::SmStart(SmOp op) {
  if (sm_.active) return Fault(FaultKind::StartWhileBusy, Addr(kOffSmControl), 32, true, 0);
  if (regs_[rSmControl].value & kSmClear) return;  // held in reset
  const uint32_t cfg = regs_[rSmConfig].value;
  const uint32_t xfer = regs_[rSmTransfer].value;
  const bool second = (xfer & kXferSecond) != 0;
  sm_ = SmState{};
  sm_.active = true;
  sm_.op = op;
  sm_.wide = (cfg & kCfgWidthMask) == kCfgWidth16;
  sm_.interleaved = op == SmOp::Program && (cfg & kCfgInterleavedVerify);
  sm_.duts = enabledDuts_;
  sm_.count = xfer & kXferCountMask;
  sm_.addrWord = second ? kAddrSet2Word : 0;
  sm_.nAddr = cfg & kCfgAddrBytesMask;
  // Data source. The streaming FPGA takes it from the ring at the streaming
  // offset (in bus words); the others from page-RAM half 1 or half 2, which
  // the second-half flag alone selects (half 2 is page RAM 3 from revision 4
  // on, else the upper 0x1000 bytes of page RAM 1). The offset field in
  // bits 28..16 is latched but not decoded: the value the module writes for
  // x16 on revision 4+ (0x1000 words) would land on the address RAM, not on
  // page RAM 3, so only the flag gives one rule for every width and revision.
  if (streaming_) {
    sm_.srcRam = FindRam(Addr(kOffRing));
    sm_.srcOff = (regs_[rStreamRamOffset].value * (sm_.wide ? 2u : 1u)) % kRingBytes;
    sm_.srcWraps = true;
  } else if (second && revision_ >= 4) {
    sm_.srcRam = FindRam(Addr(kOffPageRam3));
  } else {
    sm_.srcRam = FindRam(Addr(kOffPageRam1));
    sm_.srcOff = second ? kOldHalf2Bytes : 0;
  }
  if (!sm_.srcRam) sm_.srcRam = &rams_.front();  // every accelerator kind has a page RAM; not reached
  smNotFinished_ = 0;
  regs_[rSmCompResult].value = 0;
  regs_[rBitErrors].value = 0;

  const uint64_t now = clock_.NowNs();
  uint32_t cycles = 1 + sm_.nAddr;
  // A program hands every socket the same words: one conversion, then one
  // block transfer per socket (the same as count data cycles).
  const uint16_t* words = op == SmOp::Program && sm_.duts ? SmSourceWords(sm_.count) : nullptr;
  for (int d = 0; d < 4; ++d) {
    if (!(sm_.duts & (1u << d))) continue;
    NandDevice& dev = *devices_[d];
    if (op == SmOp::Program) {
      dev.CommandCycle(0x80);
      SmIssueAddress(dev, d);
      dev.DataInBlock(words, sm_.count);
    } else {
      dev.CommandCycle(0x00);
      SmIssueAddress(dev, d);
      if (cfg & kCfgTwoByteRead) dev.CommandCycle(0x30);
    }
  }
  if (op == SmOp::Program) {
    ++stats_.smPrograms;
    cycles += sm_.count;
    sm_.phase = SmPhase::Confirm;
    sm_.nextNs = now + cycles * cfg_.smCycleNs;
  } else {
    ++stats_.smCompares;
    if (cfg & kCfgTwoByteRead) ++cycles;
    SmWaitBegin(now + cycles * cfg_.smCycleNs);
  }
}

void Board::SmWaitBegin(uint64_t t0) {
  uint64_t delay = 0;
  if (regs_[rBusyWait].addr) delay = uint64_t{regs_[rBusyWait].value} * 125 / 6;  // 48 MHz clocks
  sm_.pending = sm_.duts;
  sm_.readyNotBeforeNs = t0 + delay;
  sm_.deadlineNs = t0 + cfg_.smTimeoutNs;
  sm_.phase = SmPhase::Wait;
  sm_.nextNs = sm_.readyNotBeforeNs;
}

void Board::SmStep() {
  while (sm_.active && clock_.NowNs() >= sm_.nextNs) {
    const uint64_t now = clock_.NowNs();
    switch (sm_.phase) {
      case SmPhase::Confirm:
        for (int d = 0; d < 4; ++d)
          if (sm_.duts & (1u << d)) devices_[d]->CommandCycle(0x10);
        SmWaitBegin(now + cfg_.smCycleNs);
        break;
      case SmPhase::Wait: {
        for (int d = 0; d < 4; ++d) {
          const uint8_t bit = static_cast<uint8_t>(1u << d);
          if ((sm_.pending & bit) && !stuckBusy_[d] && devices_[d]->Ready())
            sm_.pending = static_cast<uint8_t>(sm_.pending & ~bit);
        }
        if (sm_.pending && now < sm_.deadlineNs) {
          uint64_t t = sm_.deadlineNs;
          for (int d = 0; d < 4; ++d) {
            if (!(sm_.pending & (1u << d)) || stuckBusy_[d]) continue;
            const uint64_t b = devices_[d]->BusyUntilNs();
            t = std::min(t, b > now ? b : now + 1000);
          }
          sm_.nextNs = t;
          break;
        }
        // Given-up DUTs take no further part.
        smNotFinished_ = static_cast<uint8_t>(smNotFinished_ | sm_.pending);
        sm_.duts = static_cast<uint8_t>(sm_.duts & ~sm_.pending);
        if (sm_.op == SmOp::Program && sm_.interleaved && sm_.duts) {
          sm_.phase = SmPhase::VerifySetup;
        } else if (sm_.op == SmOp::Compare && sm_.duts) {
          sm_.phase = SmPhase::Read;
        } else {
          sm_.phase = SmPhase::Done;
        }
        break;
      }
      case SmPhase::VerifySetup: {
        const bool twoByte = (regs_[rSmConfig].value & kCfgTwoByteRead) != 0;
        for (int d = 0; d < 4; ++d) {
          if (!(sm_.duts & (1u << d))) continue;
          devices_[d]->CommandCycle(0x00);
          SmIssueAddress(*devices_[d], d);
          if (twoByte) devices_[d]->CommandCycle(0x30);
        }
        sm_.op = SmOp::Compare;
        SmWaitBegin(now + (2 + sm_.nAddr) * cfg_.smCycleNs);
        break;
      }
      case SmPhase::Read: {
        // The expected words once for all sockets; each socket's page in
        // one block transfer; bits are counted only where words differ.
        const uint32_t mask = ~regs_[rCompareMask].value & (sm_.wide ? 0xFFFFu : 0xFFu);
        const bool fullMask = mask == (sm_.wide ? 0xFFFFu : 0xFFu);
        uint32_t comp = 0, bitErrors = 0;
        const uint32_t n = sm_.count;
        smGot_.resize(n);
        const uint16_t* expect = SmSourceWords(n);
        // Sockets programmed alike read one shared page in place: the
        // result of the last socket's view is taken again for the same view.
        const uint16_t* lastView = nullptr;
        bool lastDiffer = false;
        uint32_t lastBits = 0;
        for (int d = 0; d < 4; ++d) {
          if (!(sm_.duts & (1u << d))) continue;
          const uint16_t* got = devices_[d]->DataOutView(n);
          const bool view = got != nullptr;
          if (!view) {
            devices_[d]->DataOutBlock(smGot_.data(), n);
            got = smGot_.data();
          }
          bool differ = false;
          uint32_t bits = 0;
          if (view && got == lastView) {
            differ = lastDiffer;
            bits = lastBits;
          } else if (NandDevice::ErasedView(got, n) && SmSourceAllOnes()) {
            // An erased page read in place against all-ones words: equal.
          } else if (!fullMask || std::memcmp(got, expect, n * sizeof(uint16_t)) != 0) {
            for (uint32_t i = 0; i < n; ++i) {
              const uint32_t diff = (got[i] ^ expect[i]) & mask;
              if (diff) {
                differ = true;
                bits += static_cast<uint32_t>(PopCount16(diff));
              }
            }
          }
          if (view) {
            lastView = got;
            lastDiffer = differ;
            lastBits = bits;
          }
          if (differ) comp |= 1u << d;
          bitErrors |= std::min<uint32_t>(bits, 15) << (4 * d);
        }
        regs_[rSmCompResult].value = comp;
        regs_[rBitErrors].value = bitErrors;
        sm_.phase = SmPhase::Done;
        sm_.nextNs = now + uint64_t{sm_.count} * cfg_.smCycleNs;
        break;
      }
      case SmPhase::Done:
        SmFinish();
        break;
    }
  }
}

void Board::SmFinish() {
  sm_.active = false;
  sm_.op = SmOp::None;
}

void Board::SmAbort() {
  sm_.active = false;
  sm_.op = SmOp::None;
  smNotFinished_ = 0;
  regs_[rSmCompResult].value = 0;
  regs_[rBitErrors].value = 0;
}

uint32_t Board::ReadSmControl(const Reg& r) {
  return (r.value & r.writable) | (sm_.active ? kSmBusy : 0u) |
         (uint32_t{smNotFinished_} << kSmNotFinishedShift);
}

void Board::OnSmControl(Reg&, uint32_t w) {
  if (w & kSmClear) return SmAbort();
  if (w & kSmStartProgram) return SmStart(SmOp::Program);
  // The second compare mode compares the same way here.
  if (w & (kSmStartCompare | kSmStartCompare2)) SmStart(SmOp::Compare);
}

// ---------------------------------------------------------------------------
// Streaming engine

uint32_t Board::ReadMsCtrl(const Reg& r) {
  return (r.value & r.writable) | (MsBusy() ? kMsBusy : 0u) | msErrors_;
}

void Board::OnMsCtrl(Reg& r, uint32_t w) {
  if (!(w & kMsStart) || !streaming_) return;
  if (MsBusy()) return Fault(FaultKind::StartWhileBusy, kMsCtrlAddr, 32, true, w);
  MsLoad(((r.value & kMsPagesMask) >> kMsPagesShift) + 1);
}

uint32_t Board::ReadMsRamAddr(const Reg&) {
  return ringWrite_ << 1;
}

void Board::OnMsRamAddr(Reg&, uint32_t w) {
  if (MsBusy()) Fault(FaultKind::StartWhileBusy, Addr(kOffMsRamAddr), 32, true, w);
  ringWrite_ = (w >> 1) % kRingBytes;
}

// A load copies the next pages × 512 bytes of the image stream into the ring
// at the write address. Without wrap mode the ring's end stops the copy.
void Board::MsLoad(uint32_t pages) {
  ++stats_.msLoads;
  const bool wrap = (regs_[rMsCtrl].value & kMsWrap) != 0;
  const uint32_t bytes = pages * kMsSectorBytes;
  RamWritten(ring_.data());
  msErrors_ = image_ ? 0 : kMsErrNoImage;
  // Copied in runs: up to the ring's end, then (wrapping) from its start;
  // past the image's end the bytes are FFh.
  for (uint32_t left = bytes; left;) {
    if (ringWrite_ >= kRingBytes) {
      if (!wrap) {
        msErrors_ |= kMsErrOverflow;
        if (image_ && loadPos_ + left > StreamEnd()) msErrors_ |= kMsErrImageEnd;
        loadPos_ += left;
        break;
      }
      ringWrite_ = 0;
    }
    const uint32_t run = std::min<uint32_t>(left, kRingBytes - ringWrite_);
    uint8_t* dst = ring_.data() + ringWrite_;
    const uint64_t have =
        image_ && loadPos_ < imageSize_ ? std::min<uint64_t>(run, imageSize_ - loadPos_) : 0;
    if (have) std::memcpy(dst, image_ + loadPos_, have);
    if (have < run) {
      std::memset(dst + have, 0xFF, run - have);
      // Up to the image area the stream reads erased; past it is an error.
      if (image_ && loadPos_ + run > StreamEnd()) msErrors_ |= kMsErrImageEnd;
    }
    ringWrite_ += run;
    loadPos_ += run;
    left -= run;
  }
  if (wrap && ringWrite_ >= kRingBytes) ringWrite_ = 0;
  msDoneNs_ = clock_.NowNs() + uint64_t{pages} * cfg_.msSectorNs;
}

// After a query or a seek to P, the half that the half-in-use bit names holds
// the 0x2000 bytes from P, and the next load continues at P + 0x2000.
void Board::StreamPreload() {
  const uint32_t base = (regs_[rMsCtrl].value & kMsHalf) ? kStreamHalfBytes : 0;
  RamWritten(ring_.data());
  for (uint32_t i = 0; i < kStreamHalfBytes; ++i) {
    const uint64_t p = streamPos_ + i;
    ring_[(base + i) % kRingBytes] = (image_ && p < imageSize_) ? image_[p] : 0xFF;
  }
  loadPos_ = streamPos_ + kStreamHalfBytes;
  ringWrite_ = (base + kStreamHalfBytes) % kRingBytes;
}

void Board::ImageAttach(const uint8_t* data, uint64_t size) {
  image_ = data;
  imageSize_ = data ? size : 0;
  streamPos_ = 0;
  loadPos_ = 0;
}

int Board::ImageStreamCtrl(int op, uint64_t* status, uint64_t* position, uint64_t* /*extra*/) {
  switch (op) {
    case 1:  // query
      if (status) *status = image_ ? 1 : 0;
      if (position) *position = streamPos_;
      if (image_) StreamPreload();
      return 1;
    case 3:  // seek
      if (!image_ || !position || *position > StreamEnd()) return 0;
      streamPos_ = *position;
      StreamPreload();
      return 1;
    case 2:  // advance past what was consumed
      if (!image_ || !position || *position > StreamEnd()) return 0;
      streamPos_ = *position;
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Host side

uint32_t Board::HWRegAddr(int selector) {
  switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
      return Addr(kOffDutData0 + 2u * static_cast<uint32_t>(selector));
    case kSelControl:
      return Addr(kOffControl);
    case kSelMode:
      return Addr(kOffMode);
    case kSelSocketCtrl:
      return Addr(kOffSocketCtrl);
    case kSelDataSelect:
      return Addr(kOffDataSelect);
    case kSelDrive:
      return Addr(kOffDrive);
    case kSelLegacyStrobe:
      return Addr(kOffLegacyStrobe);
    case kSelVersion:
      return Addr(kOffVersion);
    case 13:
    case 14:
    case 15:
    case 16:
      return Addr(kOffDutReadBack0 + 2u * static_cast<uint32_t>(selector - kSelReadBack0));
    case kSelOscFreq:
      return Addr(kOffOscFreq);
    case kSelNandMode:
      return Addr(kOffNandMode);
    default:
      return 0;
  }
}

void Board::SocketStateSet(int state, int socket) {
  if (socket < 1 || socket > 4 || (state != 1 && state != 4)) return;
  const uint32_t bit = 1u << (kSktDutEnableShift + (4 - socket));
  Reg& r = regs_[rSocketCtrl];
  r.value = state == 1 ? (r.value | bit) : (r.value & ~bit);
  OnSocketCtrl(r, r.value);
  poll_.valid = false;
}

int Board::SocketStateGet(int socket) {
  if (socket < 1 || socket > 4) return 0;
  return (enabledDuts_ >> (4 - socket)) & 1 ? 1 : 4;
}

void Board::PinSet(int pin, int level) {
  if (pin == kPinChipEnable) {
    pinCeHigh_ = level != 0;
    UpdateChipEnables();
  } else if (pin == kPinWriteProtect) {
    const bool wp = level == 0;
    if (wp != writeProtect_) {
      writeProtect_ = wp;
      for (auto& d : devices_) d->SetWriteProtect(wp);
    }
  }
}

void Board::PinModeSet(int, int, int) {}

void Board::PinGroupSet(int, int, int, int pinALE, int pinCLE) {
  auto bit = [](int pin) { return pin >= 160 && pin <= 191 ? 1u << (pin - 160) : 0u; };
  aleBit_ = bit(pinALE);
  cleBit_ = bit(pinCLE);
}

void Board::SupplySet(int supply, uint16_t level) {
  supplies_[static_cast<size_t>(supply & 3)] = level;
  if (supply != kSupplyVcc) return;
  const bool on = level != 0;
  if (on == powered_) return;
  powered_ = on;
  for (auto& d : devices_) d->SetPower(on);
}

void Board::PinDriversEnable(bool on) {
  pinDrivers_ = on;
}

}  // namespace sim
