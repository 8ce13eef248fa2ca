// The simulated x16 NAND device: a state machine over the bus cycles the
// simulated FPGA produces, a sparse array, the OTP area and on-chip ECC.
//
// Sequences: every command opens a new sequence and drops an incomplete one,
// so a read set-up never confirmed, or any aborted sequence, leaves no error
// state. While an array operation is busy only 70h (status) and FFh (reset)
// are accepted. Address and data cycles outside a sequence are ignored; data
// read cycles answer from the current output mode (page register, status,
// ID, feature parameters) and change nothing but the output pointer.
//
// Array operations take effect when they start and the device stays busy
// for the operation's time (see the time model in the header); a reset
// during a program or erase shortens the busy time but keeps the result.
//
// Array semantics: 80h presets the page register to all ones, data cycles
// replace register words from the column on, 10h ANDs the register into the
// page. Erase makes all 64 pages of the block FFFFh, which in the sparse
// store means "no memory".
#include "sim/nand/NandDevice.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ByteOrder.h"
#include "sim/SideBySide.h"
#include "sim/nand/NandEcc.h"
#include "sim/nand/NandPagePool.h"

namespace sim {
namespace {

constexpr uint64_t kForever = ~uint64_t{0};
constexpr uint8_t kCmdRead = 0x00, kCmdReadConfirm = 0x30, kCmdProgram = 0x80, kCmdProgramConfirm = 0x10,
                  kCmdErase = 0x60, kCmdEraseConfirm = 0xD0, kCmdStatus = 0x70, kCmdReadId = 0x90,
                  kCmdSetFeature = 0xEF, kCmdGetFeature = 0xEE, kCmdReset = 0xFF, kCmdOtpRead = 0xAF,
                  kCmdOtpProgram = 0xA0, kCmdOtpProtect = 0xA5;

// Small deterministic generator for garbage and bit-flip positions.
uint32_t NextRand(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
uint32_t SeedOf(uint32_t a, uint32_t b) {
  uint32_t s = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
  return s ? s : 1;
}

// Words of step `s` of a page as the ECC's byte stream: 512 main bytes and
// the quarter's protected spare bytes 4..7 (spare words 8s+2, 8s+3).
void StepBytes(const uint16_t* page, uint32_t s, uint8_t* out) {
  const uint16_t* main = page + s * 256;
  for (int i = 0; i < 256; ++i) plat::PutBE16(out + 2 * i, main[i]);
  const uint16_t* spare = page + NandDevice::kMainWords + s * 8;
  plat::PutBE16(out + 512, spare[2]);
  plat::PutBE16(out + 514, spare[3]);
}
void StepStore(uint16_t* page, uint32_t s, const uint8_t* in) {
  uint16_t* main = page + s * 256;
  for (int i = 0; i < 256; ++i) main[i] = plat::GetBE16(in + 2 * i);
  uint16_t* spare = page + NandDevice::kMainWords + s * 8;
  spare[2] = plat::GetBE16(in + 512);
  spare[3] = plat::GetBE16(in + 514);
}

// dst &= src over one page (restrict parameters let the loop vectorise).
void AndPage(uint16_t* __restrict dst, const uint16_t* __restrict src) {
  for (uint32_t i = 0; i < NandDevice::kPageWords; ++i) dst[i] = static_cast<uint16_t>(dst[i] & src[i]);
}

bool AllOnes(const uint16_t* w, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (w[i] != 0xFFFF) return false;
  return true;
}

// What a plain read of an erased page leaves in the register, shared by
// every device and never written.
struct ErasedPage {
  alignas(64) uint16_t words[NandDevice::kPageWords];
  ErasedPage() { std::fill(std::begin(words), std::end(words), 0xFFFF); }
};
const ErasedPage kErased;

}  // namespace

NandDevice::NandDevice(SimClock& clock) : NandDevice(clock, NandConfig{}) {}

NandDevice::NandDevice(SimClock& clock, const NandConfig& config, std::shared_ptr<NandPagePool> pool)
    : clock_(clock), config_(config), pool_(pool ? std::move(pool) : std::make_shared<NandPagePool>()) {
  Init();
}

NandDevice::~NandDevice() {
  // A pool that goes away with this device takes its pages with it.
  if (pool_.use_count() > 1) ReleaseStore();
}

void NandDevice::Init() {
  ClearStore();
  Changed();
  for (auto& p : otp_) p.reset();
  erase_count_.assign(kBlocks, 0);
  program_count_.assign(kBlocks, 0);
  factory_bad_.assign(kBlocks, 0);
  otp_protected_ = false;
  FactoryState();
  PowerUpState();
}

void NandDevice::SetFaults(const NandFaults& faults) {
  config_.faults = faults;
  UpdateFast();
}

void NandDevice::Configure(const NandConfig& config) {
  config_ = config;
  Init();
}

void NandDevice::FactoryState() {
  for (uint32_t b : config_.factory_bad) {
    if (b >= kBlocks) continue;
    factory_bad_[b] = 1;
    const uint32_t pages = config_.factory_garbage ? kPagesPerBlock : 2;
    for (uint32_t p = 0; p < pages; ++p) {
      uint16_t* w = MaterializePage(b * kPagesPerBlock + p);
      if (config_.factory_garbage) {
        uint32_t s = SeedOf(config_.garbage_seed, b * kPagesPerBlock + p);
        for (uint32_t i = 0; i < kPageWords; ++i) w[i] = static_cast<uint16_t>(NextRand(s));
      }
      if (p < 2) w[kMainWords] = 0x0000;
    }
  }
}

void NandDevice::PowerUpState() {
  reg_src_ = kErased.words;
  reg_fill_ = false;
  col_ = 0;
  out_ = Out::kStatus;
  seq_ = Seq::kNone;
  addr_n_ = 0;
  feat_n_ = 0;
  std::memset(feat_store_, 0, sizeof feat_store_);
  feat_array_mode_ = config_.power_up_array_mode;
  feat_store_[kFeatArrayMode][0] = feat_array_mode_;
  fail_bits_ = 0;
  wp_report_ = false;
  busy_until_ = 0;
  stuck_counter_ = 0;
  UpdateFast();
}

void NandDevice::UpdateFast() {
  ++*out_epoch_;
  listen_ = powered_ && ce_ && !config_.faults.absent;
  fast_out_end_ = listen_ && out_ == Out::kData ? kPageWords : 0;
  fast_in_end_ =
      listen_ && (seq_ == Seq::kProgram || seq_ == Seq::kOtpProgram) && addr_n_ == 5 ? kPageWords : 0;
}

// --- Time ---

bool NandDevice::StuckNow(Op op) {
  using S = NandFaults::StuckOp;
  const S want = config_.faults.stuck_busy;
  if (want == S::kNone) return false;
  const bool match = (want == S::kAny && op != Op::kFeature) || (want == S::kReset && op == Op::kReset) ||
                     (want == S::kRead && op == Op::kRead) || (want == S::kProgram && op == Op::kProgram) ||
                     (want == S::kErase && op == Op::kErase);
  return match && stuck_counter_++ == config_.faults.stuck_after;
}

void NandDevice::StartBusy(Op op, uint64_t ns) {
  last_op_ = op;
  const uint64_t now = clock_.NowNs();
  stats_.busy_ns += ns;
  if (busy_until_ == kForever) return;  // a stuck device stays stuck
  busy_until_ = StuckNow(op) ? kForever : now + ns;
}

bool NandDevice::Ready() {
  if (!powered_ || config_.faults.absent) return true;  // R/B# is pulled up
  return !Busy();
}

uint64_t NandDevice::BusyUntilNs() const {
  if (!powered_ || config_.faults.absent) return 0;
  return Busy() ? busy_until_ : 0;
}

// --- Addresses ---

uint32_t NandDevice::Column() const {
  return addr_[0] | (uint32_t{addr_[1]} << 8);
}

uint32_t NandDevice::Row() const {
  const uint32_t r = addr_[2] | (uint32_t{addr_[3]} << 8) | (uint32_t{addr_[4]} << 16);
  return r & (kRows - 1);  // the part ignores row bits above its size
}

// --- Bus cycles ---

void NandDevice::CommandCycle(uint8_t cmd) {
  if (!listen_) return;
  const uint64_t now = clock_.NowNs();
  if (stats_.commands++ == 0) stats_.first_ns = now;
  stats_.last_ns = now;

  // A pending preset is filled in before anything can read the register;
  // a new program sequence presets it again.
  if (reg_fill_ && cmd != kCmdProgram && cmd != kCmdOtpProgram) FillRegister(0, 0);
  if (cmd == kCmdReset) {
    const bool array_busy = Busy() && (last_op_ == Op::kProgram || last_op_ == Op::kErase);
    seq_ = Seq::kNone;
    out_ = Out::kStatus;
    fail_bits_ = 0;
    wp_report_ = false;
    if (busy_until_ != kForever) busy_until_ = 0;
    StartBusy(Op::kReset, array_busy ? config_.timing.reset_busy_ns : config_.timing.reset_ns);
    UpdateFast();
    return;
  }
  if (cmd == kCmdStatus) {
    // Drops an incomplete sequence; the page register and its column stay
    // for a later plain 00h.
    seq_ = Seq::kNone;
    out_ = Out::kStatus;
    UpdateFast();
    return;
  }
  if (Busy()) return;

  const uint8_t mode = feat_array_mode_ & 0x03;
  const uint32_t n = addr_n_;  // address cycles of the open sequence
  addr_n_ = 0;
  switch (cmd) {
    case kCmdRead:
      seq_ = Seq::kRead;
      out_ = Out::kData;  // a plain 00h returns to data output at the column
      break;
    case kCmdReadConfirm:
      if ((seq_ == Seq::kRead || seq_ == Seq::kOtpRead) && n == 5)
        DoRead(seq_ == Seq::kOtpRead || mode == kModeOtp);
      seq_ = Seq::kNone;
      break;
    case kCmdProgram:
      seq_ = mode == kModeOtpProtect ? Seq::kOtpProtect : mode == kModeOtp ? Seq::kOtpProgram : Seq::kProgram;
      reg_src_ = reg_;
      reg_fill_ = true;
      out_ = Out::kNone;
      break;
    case kCmdOtpProgram:
      seq_ = Seq::kOtpProgram;
      reg_src_ = reg_;
      reg_fill_ = true;
      out_ = Out::kNone;
      break;
    case kCmdProgramConfirm:
      if (n == 5) {
        if (seq_ == Seq::kProgram || seq_ == Seq::kOtpProgram)
          DoProgram(seq_ == Seq::kOtpProgram);
        else if (seq_ == Seq::kOtpProtect)
          DoOtpProtect();
      }
      seq_ = Seq::kNone;
      break;
    case kCmdErase:
      seq_ = Seq::kErase;
      break;
    case kCmdEraseConfirm:
      if (seq_ == Seq::kErase && n == 3) DoErase();
      seq_ = Seq::kNone;
      break;
    case kCmdReadId:
      seq_ = Seq::kReadId;
      break;
    case kCmdSetFeature:
      seq_ = Seq::kSetFeature;
      feat_n_ = 0;
      break;
    case kCmdGetFeature:
      seq_ = Seq::kGetFeature;
      break;
    case kCmdOtpRead:
      seq_ = Seq::kOtpRead;
      out_ = Out::kData;
      break;
    case kCmdOtpProtect:
      seq_ = Seq::kOtpProtect;
      break;
    default:
      seq_ = Seq::kNone;  // unknown commands only end the open sequence
      break;
  }
  UpdateFast();
}

void NandDevice::AddressCycle(uint8_t a) {
  if (!listen_ || Busy()) return;
  switch (seq_) {
    case Seq::kRead:
    case Seq::kOtpRead:
    case Seq::kProgram:
    case Seq::kOtpProgram:
    case Seq::kOtpProtect:
      if (addr_n_ < 5) addr_[addr_n_++] = a;
      // Only a complete program address changes the fast paths (data in).
      if (addr_n_ == 5 && (seq_ == Seq::kProgram || seq_ == Seq::kOtpProgram)) {
        col_ = Column();
        UpdateFast();
      }
      return;
    case Seq::kErase:
      // Row cycles only: they land where a full address has its row bytes.
      if (addr_n_ < 3) addr_[2 + addr_n_++] = a;
      return;
    case Seq::kReadId:
      id_addr_ = a;
      id_pos_ = 0;
      out_ = Out::kId;
      seq_ = Seq::kNone;
      break;
    case Seq::kSetFeature:
      if (addr_n_ == 0) {
        feat_addr_ = a;
        addr_n_ = 1;
        feat_n_ = 0;
      }
      break;
    case Seq::kGetFeature:
      feat_addr_ = a;
      std::memcpy(feat_param_, feat_store_[a], 4);
      feat_n_ = 0;
      out_ = Out::kFeature;
      seq_ = Seq::kNone;
      StartBusy(Op::kFeature, config_.timing.feature_ns);
      break;
    case Seq::kNone:
      return;
  }
  UpdateFast();
}

void NandDevice::AddressCycles(const uint8_t* a, uint32_t n) {
  if (n == 0) return;
  // The row and column of a page read or program in one step.
  const bool page = seq_ == Seq::kRead || seq_ == Seq::kOtpRead || seq_ == Seq::kProgram ||
                    seq_ == Seq::kOtpProgram || seq_ == Seq::kOtpProtect;
  if (page && listen_ && addr_n_ + n <= 5 && !Busy()) {
    std::memcpy(addr_ + addr_n_, a, n);
    addr_n_ += n;
    if (addr_n_ == 5 && (seq_ == Seq::kProgram || seq_ == Seq::kOtpProgram)) {
      col_ = Column();
      UpdateFast();
    }
    return;
  }
  for (uint32_t i = 0; i < n; ++i) AddressCycle(a[i]);
}

void NandDevice::SlowDataIn(uint16_t word) {
  if (!listen_ || Busy()) return;
  if (seq_ == Seq::kSetFeature && addr_n_ == 1) {
    feat_param_[feat_n_++] = static_cast<uint8_t>(word);
    if (feat_n_ == 4) ConfirmSetFeature();
  }
  // Anything else (data past the page end, data with no sequence) is ignored.
}

void NandDevice::ConfirmSetFeature() {
  std::memcpy(feat_store_[feat_addr_], feat_param_, 4);
  if (feat_addr_ == kFeatArrayMode) feat_array_mode_ = feat_param_[0];
  seq_ = Seq::kNone;
  StartBusy(Op::kFeature, config_.timing.feature_ns);
  UpdateFast();
}

uint16_t NandDevice::SlowDataOut() {
  if (!listen_) return 0xFFFF;  // floating bus
  switch (out_) {
    case Out::kStatus:
      return Status();
    case Out::kId: {
      const uint32_t i = id_pos_++;
      if (id_addr_ == 0x00) return i < config_.id.size() ? config_.id[i] : 0x00;
      if (id_addr_ == 0x20) return i < 4 ? static_cast<uint8_t>("ONFI"[i]) : 0x00;
      return 0x00;
    }
    case Out::kFeature: {
      const uint32_t i = feat_n_++;
      return i < 4 ? feat_param_[i] : 0x00;
    }
    case Out::kDataPending:
      if (Busy()) {
        ++stats_.reads_while_busy;
        if (config_.strict_busy_reads) return 0xFFFF;
        return col_ < kPageWords ? reg_src_[col_++] : 0xFFFF;
      }
      out_ = Out::kData;
      UpdateFast();
      return DataOut();
    case Out::kData:  // past the end of the page
    case Out::kNone:
      return 0xFFFF;
  }
  return 0xFFFF;
}

void NandDevice::DataInBlock(const uint16_t* words, uint32_t n) {
  if (fast_in_end_ && col_ + n <= fast_in_end_) {
    if (reg_fill_) FillRegister(col_, n);
    std::memcpy(reg_ + col_, words, n * sizeof(uint16_t));
    col_ += n;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) DataIn(words[i]);
}

void NandDevice::DataOutBlock(uint16_t* words, uint32_t n) {
  if (const uint16_t* view = DataOutView(n)) {
    std::memcpy(words, view, n * sizeof(uint16_t));
    return;
  }
  for (uint32_t i = 0; i < n; ++i) words[i] = DataOut();
}

bool NandDevice::DataOutPlain(uint32_t n) {
  // The first data cycle after a page read has ended switches to plain
  // register output (as SlowDataOut does); the rest can then go in one copy.
  if (n && listen_ && out_ == Out::kDataPending && !Busy()) {
    out_ = Out::kData;
    UpdateFast();
  }
  return fast_out_end_ && col_ + n <= fast_out_end_;
}

const uint16_t* NandDevice::DataOutView(uint32_t n) {
  if (!DataOutPlain(n)) return nullptr;
  const uint16_t* p = reg_src_ + col_;
  col_ += n;
  return p;
}

bool NandDevice::ErasedView(const uint16_t* p, uint32_t n) {
  const uint16_t* base = kErased.words;
  return p >= base && p <= base + kPageWords && n <= static_cast<uint32_t>(base + kPageWords - p);
}

// The preset of 80h/A0h, done now: every word but [from, from + n), which
// the data-in about to run writes.
void NandDevice::FillRegister(uint32_t from, uint32_t n) {
  reg_fill_ = false;
  const uint32_t end = std::min(from + n, kPageWords);
  if (n == 0 || from >= kPageWords) {
    std::fill(std::begin(reg_), std::end(reg_), 0xFFFF);
    return;
  }
  std::fill(reg_, reg_ + from, 0xFFFF);
  std::fill(reg_ + end, std::end(reg_), 0xFFFF);
}

// The register's own copy of the page it reads from, taken before that page
// changes or goes away.
void NandDevice::DetachRegister() {
  if (reg_src_ == reg_ || reg_src_ == kErased.words) return;
  std::memcpy(reg_, reg_src_, sizeof reg_);
  reg_src_ = reg_;
}

void NandDevice::SetChipEnable(bool asserted) {
  ce_ = asserted;
  UpdateFast();
}

void NandDevice::SetWriteProtect(bool asserted) {
  wp_ = asserted;
  ++*out_epoch_;
}

void NandDevice::SetPower(bool on) {
  if (on == powered_) return;
  powered_ = on;
  PowerUpState();
}

// --- Array operations ---

// The mapped (or, where mapping fails, read) state file that loaded pages
// point into. Mapped read-only: a page the device changes is first copied
// into the page pool (MaterializePage), the file stays as saved.
struct NandDevice::Backing {
  void* map = nullptr;
  size_t len = 0;
  dev_t dev = 0;  // the file's identity, so that a save over it can unlink it first
  ino_t ino = 0;
  std::unique_ptr<uint8_t[]> heap;
  ~Backing() {
    if (!map) return;
    // Taking the pages of a large mapping out of the page tables is most of
    // the cost of unmapping it (a file whose cache is in single pages: about
    // 20 ms for 512 MiB); the parts are dropped side by side first.
    constexpr size_t kPartBytes = 16u << 20;
    const size_t parts = std::min<size_t>(4, len / kPartBytes);
    if (parts > 1) {
      const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      SideBySide(parts, [this, parts, page](size_t part) {
        const size_t from = len / page * part / parts * page, to = len / page * (part + 1) / parts * page;
        ::madvise(static_cast<uint8_t*>(map) + from, to - from, MADV_DONTNEED);
      });
    }
    ::munmap(map, len);
  }
  const uint8_t* Data() const { return map ? static_cast<const uint8_t*>(map) : heap.get(); }
};

bool NandDevice::InBacking(const uint16_t* page) const {
  if (!backing_) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(page);
  const uint8_t* base = backing_->Data();
  return p >= base && p < base + backing_->len;
}

uint16_t* NandDevice::MaterializePage(uint32_t row) {
  DetachRegister();
  uint16_t*& slot = pages_[row];
  if (!slot) {
    slot = pool_->Own(nullptr);
    ++stored_pages_;
  } else if (InBacking(slot)) {
    // A page still in the (read-only) mapped state file gets its own copy
    // before it changes.
    slot = pool_->Own(slot);
  } else {
    slot = pool_->Unshare(slot);
  }
  return slot;
}

void NandDevice::DropBlock(uint32_t block) {
  DetachRegister();
  uint16_t* drop[kPagesPerBlock];
  size_t n = 0;
  for (uint32_t r = block * kPagesPerBlock; r < (block + 1) * kPagesPerBlock; ++r) {
    uint16_t*& slot = pages_[r];
    if (!slot) continue;
    if (!InBacking(slot)) drop[n++] = slot;
    slot = nullptr;
    --stored_pages_;
  }
  if (n) pool_->Release(drop, n);
}

// Gives the pool back, at once, every page of its that the device holds
// (those in the mapped state file are not the pool's). The page table is
// left in disorder: the caller clears it or goes away.
void NandDevice::ReleaseStore() {
  size_t n = 0;
  for (uint16_t* p : pages_)
    if (p && !InBacking(p)) pages_[n++] = p;
  if (n) pool_->Release(pages_.data(), n);
}

void NandDevice::ClearStore() {
  DetachRegister();
  ReleaseStore();
  pages_.assign(kRows, nullptr);
  backing_.reset();
  stored_pages_ = 0;
}

void NandDevice::DoRead(bool otp) {
  col_ = Column();
  fail_bits_ = 0;
  wp_report_ = false;
  const uint16_t* src = nullptr;
  if (otp) {
    const uint32_t page = addr_[2];
    if (page < kOtpPages) src = otp_[page].get();
  } else {
    src = pages_[Row()];
  }
  if (!otp && !EccEnabled()) {
    reg_src_ = src ? src : kErased.words;  // read in place until the page changes
  } else {
    if (src)
      std::memcpy(reg_, src, sizeof reg_);
    else
      std::fill(std::begin(reg_), std::end(reg_), 0xFFFF);
    reg_src_ = reg_;
    if (EccEnabled()) EccDecode(reg_);
  }
  ++stats_.pages_read;
  out_ = Out::kDataPending;
  StartBusy(Op::kRead, EccEnabled() ? config_.timing.read_ecc_ns : config_.timing.read_ns);
}

void NandDevice::ApplyProgramTo(uint16_t* dst) const {
  AndPage(dst, reg_);
}

void NandDevice::DoProgram(bool otp) {
  fail_bits_ = 0;
  wp_report_ = false;
  if (wp_) return;  // refused: no busy time, status shows WP# low
  if (EccEnabled()) EccEncode(reg_);
  if (otp) {
    const uint32_t page = addr_[2];
    if (otp_protected_) {
      // The protected area is left as it is; the status says so.
      wp_report_ = true;
      StartBusy(Op::kProgram, config_.timing.feature_ns);
      return;
    }
    if (page < kOtpFirstPage || page >= kOtpPages) {
      fail_bits_ = kStatusFail;
      ++stats_.program_failures;
    } else {
      if (!otp_[page]) {
        otp_[page].reset(new uint16_t[kPageWords]);
        std::fill(otp_[page].get(), otp_[page].get() + kPageWords, 0xFFFF);
      }
      uint16_t* dst = otp_[page].get();
      ApplyProgramTo(dst);
      ++stats_.pages_programmed;
      Changed();
    }
    StartBusy(Op::kProgram, config_.timing.program_ns);
    return;
  }

  const uint32_t row = Row();
  const uint32_t block = row / kPagesPerBlock;
  const uint32_t page = row % kPagesPerBlock;
  bool fail = false;
  for (const auto& f : config_.faults.program_fail)
    if (f.block == block && (f.page < 0 || uint32_t(f.page) == page) && program_count_[block] >= f.after)
      fail = true;
  ++program_count_[block];
  Changed();
  if (fail) {
    fail_bits_ = kStatusFail;
    ++stats_.program_failures;
  } else if (pages_[row] || !AllOnes(reg_, kPageWords)) {
    // Stored bit errors arise when an erased page is first programmed; a
    // later partial program of the same page must not flip them back.
    if (pages_[row]) {
      ApplyProgramTo(MaterializePage(row));
    } else {
      // An erased page ANDed with the register is the register: the page
      // another socket just stored for this row when it holds the same.
      pages_[row] = pool_->Share(row, reg_);
      ++stored_pages_;
      ApplyConfiguredFlips(row);
    }
    ++stats_.pages_programmed;
  } else {
    ++stats_.pages_programmed;  // all ones into an erased page: nothing to store
  }
  StartBusy(Op::kProgram, config_.timing.program_ns);
}

void NandDevice::DoErase() {
  fail_bits_ = 0;
  wp_report_ = false;
  if (wp_) return;
  const uint32_t block = Row() / kPagesPerBlock;
  bool fail = factory_bad_[block] && !config_.factory_bad_erasable;
  for (const auto& f : config_.faults.erase_fail)
    if (f.block == block && erase_count_[block] >= f.after) fail = true;
  if (fail) {
    fail_bits_ = kStatusFail;
    ++stats_.erase_failures;
  } else {
    DropBlock(block);
    ++erase_count_[block];
    Changed();
    ++stats_.blocks_erased;
  }
  StartBusy(Op::kErase, config_.timing.erase_ns);
}

void NandDevice::DoOtpProtect() {
  fail_bits_ = 0;
  wp_report_ = false;
  if (wp_) return;
  otp_protected_ = true;
  Changed();
  StartBusy(Op::kProgram, config_.timing.program_ns);
}

// --- On-chip ECC ---

void NandDevice::EccEncode(uint16_t* page) const {
  const NandEcc& ecc = NandEcc::Instance();
  uint8_t buf[NandEcc::kDataBytes];
  for (uint32_t s = 0; s < kEccSteps; ++s) {
    StepBytes(page, s, buf);
    const uint64_t p = ecc.Encode(buf);
    uint16_t* spare = page + kMainWords + s * 8;
    for (int i = 0; i < 4; ++i) spare[4 + i] = static_cast<uint16_t>(p >> (48 - 16 * i));
  }
}

void NandDevice::EccDecode(uint16_t* page) {
  const NandEcc& ecc = NandEcc::Instance();
  uint8_t buf[NandEcc::kDataBytes];
  for (uint32_t s = 0; s < kEccSteps; ++s) {
    StepBytes(page, s, buf);
    const uint16_t* spare = page + kMainWords + s * 8;
    uint64_t stored = 0;
    for (int i = 0; i < 4; ++i) stored = (stored << 16) | spare[4 + i];
    int bits = 0;
    switch (ecc.Decode(buf, stored, &bits)) {
      case NandEcc::Result::kClean:
        break;
      case NandEcc::Result::kCorrected:
        StepStore(page, s, buf);
        fail_bits_ |= kStatusCorrected;
        ++stats_.ecc_corrected_steps;
        break;
      case NandEcc::Result::kUncorrectable:
        fail_bits_ |= kStatusFail;
        ++stats_.ecc_uncorrectable_steps;
        break;
    }
  }
}

// --- Faults and direct access ---

void NandDevice::ApplyConfiguredFlips(uint32_t row) {
  for (const auto& f : config_.faults.bit_flips)
    if (f.block * kPagesPerBlock + f.page == row) InjectBitFlips(f.block, f.page, f.count, f.seed);
}

void NandDevice::InjectBitFlips(uint32_t block, uint32_t page, uint32_t count, uint32_t seed) {
  if (block >= kBlocks || page >= kPagesPerBlock) return;
  uint16_t* w = MaterializePage(block * kPagesPerBlock + page);
  Changed();
  constexpr uint32_t kBits = kMainWords * 16;
  count = std::min(count, kBits);
  std::vector<uint32_t> chosen;
  uint32_t s = SeedOf(seed, 0x51u);
  while (chosen.size() < count) {
    const uint32_t bit = NextRand(s) % kBits;
    if (std::find(chosen.begin(), chosen.end(), bit) != chosen.end()) continue;
    chosen.push_back(bit);
    w[bit / 16] ^= static_cast<uint16_t>(1u << (bit % 16));
  }
}

void NandDevice::FlipStoredBit(uint32_t block, uint32_t page, uint32_t word, uint32_t bit) {
  if (block >= kBlocks || page >= kPagesPerBlock || word >= kPageWords || bit >= 16) return;
  MaterializePage(block * kPagesPerBlock + page)[word] ^= static_cast<uint16_t>(1u << bit);
  Changed();
}

void NandDevice::ReadPageRaw(uint32_t block, uint32_t page, uint16_t* words) const {
  const uint16_t* src = nullptr;
  if (block < kBlocks && page < kPagesPerBlock) src = pages_[block * kPagesPerBlock + page];
  if (src)
    std::memcpy(words, src, kPageWords * sizeof(uint16_t));
  else
    std::fill(words, words + kPageWords, 0xFFFF);
}

void NandDevice::WritePageRaw(uint32_t block, uint32_t page, const uint16_t* words) {
  if (block >= kBlocks || page >= kPagesPerBlock) return;
  std::memcpy(MaterializePage(block * kPagesPerBlock + page), words, kPageWords * sizeof(uint16_t));
  Changed();
}

void NandDevice::ProgramPageDirect(uint32_t block, uint32_t page, const uint16_t* words, bool with_ecc) {
  if (block >= kBlocks || page >= kPagesPerBlock) return;
  uint16_t tmp[kPageWords];
  std::memcpy(tmp, words, sizeof tmp);
  if (with_ecc) EccEncode(tmp);
  AndPage(MaterializePage(block * kPagesPerBlock + page), tmp);
  Changed();
}

void NandDevice::ReadOtpPageRaw(uint32_t page, uint16_t* words) const {
  const uint16_t* src = page < kOtpPages ? otp_[page].get() : nullptr;
  if (src)
    std::memcpy(words, src, kPageWords * sizeof(uint16_t));
  else
    std::fill(words, words + kPageWords, 0xFFFF);
}

bool NandDevice::PageStored(uint32_t block, uint32_t page) const {
  return block < kBlocks && page < kPagesPerBlock && pages_[block * kPagesPerBlock + page] != nullptr;
}

uint32_t NandDevice::EraseCount(uint32_t block) const {
  return block < kBlocks ? erase_count_[block] : 0;
}
uint32_t NandDevice::ProgramCount(uint32_t block) const {
  return block < kBlocks ? program_count_[block] : 0;
}

// --- Persistence ---

// Saved state, format 1 (read only), all values big-endian:
//   "SIMNAND1", blocks, pages per block, words per page (u32 each),
//   OTP protection (u32), factory-bad count and blocks (u32 each),
//   erase counts and program counts (u32 per block),
//   stored OTP pages: count, then per page its number (u32) and 1,056 words,
//   stored array pages: count, then per page its row (u32) and 1,056 words,
//   "END1".
// Feature settings are volatile on this part and are not saved.
namespace {
constexpr char kMagic[8] = {'S', 'I', 'M', 'N', 'A', 'N', 'D', '1'};
constexpr char kTrailer[4] = {'E', 'N', 'D', '1'};

class File {
 public:
  File(const std::string& path, const char* mode) : f_(std::fopen(path.c_str(), mode)) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Ok() const { return f_ != nullptr && ok_; }
  bool Close() {
    const bool ok = Ok() && std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }
  void Bytes(const void* p, size_t n) {
    if (Ok() && std::fwrite(p, 1, n, f_) != n) ok_ = false;
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    plat::PutBE32(b, v);
    Bytes(b, 4);
  }
  void Words(const uint16_t* w, uint32_t n) {
    uint8_t b[NandDevice::kPageWords * 2];
    for (uint32_t i = 0; i < n; ++i) plat::PutBE16(b + 2 * i, w[i]);
    Bytes(b, 2 * n);
  }
  bool Read(void* p, size_t n) {
    if (Ok() && std::fread(p, 1, n, f_) != n) ok_ = false;
    return Ok();
  }
  bool ReadU32(uint32_t* v) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    *v = plat::GetBE32(b);
    return true;
  }
  bool ReadWords(uint16_t* w, uint32_t n) {
    uint8_t b[NandDevice::kPageWords * 2];
    if (!Read(b, 2 * n)) return false;
    for (uint32_t i = 0; i < n; ++i) w[i] = plat::GetBE16(b + 2 * i);
    return true;
  }
  bool AtEnd() { return Ok() && std::fgetc(f_) == EOF; }

 private:
  std::FILE* f_;
  bool ok_ = true;
};
}  // namespace

// Saved state, format 2 (the current one). Every number is little-endian;
// the file is laid out so that it can be mapped and its pages used in place:
//   header (64 bytes): "SIMNAND2", blocks, pages per block, words per page,
//     OTP protection, factory-bad count, stored OTP pages, stored array
//     pages, 0 (u32 each), data offset, file size, checksum (u64 each);
//   factory-bad blocks, erase counts and program counts (u32 per block),
//   the stored OTP page numbers and the stored array rows in ascending
//   order (u32 each), zeros up to the data offset (a multiple of 4,096);
//   the stored OTP pages, then the stored array pages, 1,056 words each.
// The checksum covers the whole file (its own field read as zero): a chain
// over the header, the tables and each page, so that it is computed while
// the pages are written and checked in one pass over the mapped file.
// Format 1 files ("SIMNAND1", big-endian, no checksum) still load.
namespace {

constexpr char kMagic2[8] = {'S', 'I', 'M', 'N', 'A', 'N', 'D', '2'};
constexpr size_t kHeaderBytes = 64;
constexpr size_t kChecksumAt = 56;
constexpr uint64_t kDataAlign = 4096;
constexpr size_t kPageBytes = NandDevice::kPageWords * 2;

bool HostLittleEndian() {
  const uint16_t one = 1;
  uint8_t b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Hash of n bytes (a multiple of 32): four independent multiply-rotate lanes
// over 64-bit little-endian words, folded into one value.
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull;
inline uint64_t Rotl(uint64_t v, int r) {
  return (v << r) | (v >> (64 - r));
}
inline uint64_t LoadWord(const uint8_t* p, bool little) {
  if (little) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  return Le64(p);
}
inline uint64_t Lane(uint64_t acc, uint64_t w) {
  return Rotl(acc + w * kP2, 31) * kP1;
}
uint64_t ChunkHash(const uint8_t* p, size_t n) {
  const bool little = HostLittleEndian();
  uint64_t a = kP1 + kP2, b = kP2, c = 0, d = 0 - kP1;
  for (size_t i = 0; i < n; i += 32) {
    a = Lane(a, LoadWord(p + i, little));
    b = Lane(b, LoadWord(p + i + 8, little));
    c = Lane(c, LoadWord(p + i + 16, little));
    d = Lane(d, LoadWord(p + i + 24, little));
  }
  uint64_t h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18) + n;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  return h ^ (h >> 32);
}
inline uint64_t Chain(uint64_t h, uint64_t chunk) {
  return Rotl(h ^ chunk, 27) * kP1 + kP3;
}

// The chained hash of n pages at p, chained onto sum. The page hashes do not
// depend on each other, so a large file has them worked out by up to four
// threads; only the chaining, one step a page, runs in order.
uint64_t ChainPages(uint64_t sum, const uint8_t* p, uint64_t n) {
  constexpr uint64_t kPartBytes = 16u << 20;
  const uint64_t cores = std::max(1u, std::thread::hardware_concurrency() / 2);
  const uint64_t parts = std::min<uint64_t>({4, cores, n * kPageBytes / kPartBytes});
  if (parts < 2) {
    for (uint64_t i = 0; i < n; ++i) sum = Chain(sum, ChunkHash(p + i * kPageBytes, kPageBytes));
    return sum;
  }
  // The workers take runs of pages in turn, so that one that is held up
  // (the machine busy) leaves its share to the others.
  constexpr uint64_t kRun = 1024;  // about 2 MiB
  std::vector<uint64_t> h(n);
  std::atomic<uint64_t> next{0};
  auto work = [p, n, &h, &next] {
    for (uint64_t from; (from = next.fetch_add(kRun)) < n;) {
      const uint64_t end = std::min(n, from + kRun);
      for (uint64_t i = from; i < end; ++i) h[i] = ChunkHash(p + i * kPageBytes, kPageBytes);
    }
  };
  SideBySide(parts, [&work](size_t) { work(); });
  for (uint64_t i = 0; i < n; ++i) sum = Chain(sum, h[i]);
  return sum;
}

// One page's words as the file holds them (little-endian).
void PageToFile(const uint16_t* w, uint8_t* out) {
  if (HostLittleEndian()) {
    std::memcpy(out, w, kPageBytes);
    return;
  }
  for (uint32_t i = 0; i < NandDevice::kPageWords; ++i) {
    out[2 * i] = static_cast<uint8_t>(w[i]);
    out[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
  }
}

std::string SysError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const uint8_t* p, size_t n, std::string* err) {
  while (n) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      *err = SysError("write");
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool NandDevice::Save(const std::string& path, std::string* why) const {
  // Header and tables.
  std::vector<uint32_t> bad, otp_pages, rows;
  for (uint32_t b = 0; b < kBlocks; ++b)
    if (factory_bad_[b]) bad.push_back(b);
  for (uint32_t i = 0; i < kOtpPages; ++i)
    if (otp_[i]) otp_pages.push_back(i);
  rows.reserve(stored_pages_);
  for (uint32_t r = 0; r < kRows; ++r)
    if (pages_[r]) rows.push_back(r);
  const size_t table_words = bad.size() + 2 * size_t{kBlocks} + otp_pages.size() + rows.size();
  const uint64_t data_off = (kHeaderBytes + 4 * table_words + kDataAlign - 1) / kDataAlign * kDataAlign;
  const uint64_t file_size = data_off + (otp_pages.size() + rows.size()) * uint64_t{kPageBytes};
  std::vector<uint8_t> head(data_off, 0);
  std::memcpy(head.data(), kMagic2, sizeof kMagic2);
  const uint32_t fields[8] = {kBlocks,
                              kPagesPerBlock,
                              kPageWords,
                              otp_protected_ ? 1u : 0u,
                              static_cast<uint32_t>(bad.size()),
                              static_cast<uint32_t>(otp_pages.size()),
                              static_cast<uint32_t>(rows.size()),
                              0};
  for (int i = 0; i < 8; ++i) PutLe32(head.data() + 8 + 4 * i, fields[i]);
  PutLe64(head.data() + 40, data_off);
  PutLe64(head.data() + 48, file_size);
  uint8_t* t = head.data() + kHeaderBytes;
  auto put = [&t](uint32_t v) {
    PutLe32(t, v);
    t += 4;
  };
  for (uint32_t b : bad) put(b);
  for (uint32_t b = 0; b < kBlocks; ++b) put(erase_count_[b]);
  for (uint32_t b = 0; b < kBlocks; ++b) put(program_count_[b]);
  for (uint32_t p : otp_pages) put(p);
  for (uint32_t r : rows) put(r);
  uint64_t sum = Chain(Chain(0, ChunkHash(head.data(), kHeaderBytes)),
                       ChunkHash(head.data() + kHeaderBytes, data_off - kHeaderBytes));

  // Truncating the file the pages are mapped from would pull them away
  // under the save: that file is unlinked instead (the mapping keeps it).
  struct stat target {};
  if (backing_ && backing_->map && ::stat(path.c_str(), &target) == 0 && target.st_dev == backing_->dev &&
      target.st_ino == backing_->ino && ::unlink(path.c_str()) != 0)
    return Fail(why, SysError("unlink"));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(why, SysError("open"));
  std::string err;
  bool ok = true;
  // The file goes out in pieces of 2 MiB, each written by one call at an
  // offset that is a multiple of 2 MiB: the file's cache then holds it in
  // large runs of pages, which a load maps (and unmaps) at a fraction of the
  // cost of single pages. Pages go straight from the store on a
  // little-endian host; elsewhere through a ring of converted pages, long
  // enough that a page is not overwritten before its piece is written.
  constexpr uint64_t kPiece = 2u << 20;
  constexpr size_t kPiecePages = kPiece / kPageBytes + 2;
  std::vector<uint8_t> conv(HostLittleEndian() ? 0 : 2 * kPiecePages * kPageBytes);
  size_t conv_next = 0;
  uint64_t pos = 0;  // file offset of the next byte queued
  std::vector<struct iovec> iov;
  iov.reserve(kPiecePages + 1);
  auto flush = [&]() {
    size_t i = 0;
    while (ok && i < iov.size()) {
      const ssize_t k =
          ::writev(fd, iov.data() + i, static_cast<int>(std::min<size_t>(iov.size() - i, IOV_MAX)));
      if (k < 0) {
        if (errno == EINTR) continue;
        err = SysError("write");
        ok = false;
        break;
      }
      size_t left = static_cast<size_t>(k);
      while (i < iov.size() && left >= iov[i].iov_len) left -= iov[i++].iov_len;
      if (left) {  // a short write: finish the partly written run by hand
        ok = WriteAll(fd, static_cast<const uint8_t*>(iov[i].iov_base) + left, iov[i].iov_len - left, &err);
        ++i;
      }
    }
    iov.clear();
  };
  auto queue = [&](const uint8_t* bytes, size_t n) {
    while (n) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(n, kPiece - pos % kPiece));
      iov.push_back({const_cast<uint8_t*>(bytes), take});
      bytes += take;
      n -= take;
      pos += take;
      if (pos % kPiece == 0) flush();
    }
  };
  auto add = [&](const uint16_t* w) {
    const uint8_t* bytes;
    if (conv.empty()) {
      bytes = reinterpret_cast<const uint8_t*>(w);
    } else {
      uint8_t* c = conv.data() + conv_next * kPageBytes;
      conv_next = (conv_next + 1) % (2 * kPiecePages);
      PageToFile(w, c);
      bytes = c;
    }
    sum = Chain(sum, ChunkHash(bytes, kPageBytes));
    queue(bytes, kPageBytes);
  };
  queue(head.data(), head.size());
  for (uint32_t p : otp_pages)
    if (ok) add(otp_[p].get());
  for (uint32_t r : rows)
    if (ok) add(pages_[r]);
  if (ok) flush();
  if (ok) {
    uint8_t b[8];
    PutLe64(b, sum);
    if (::pwrite(fd, b, 8, kChecksumAt) != 8) {
      err = SysError("write");
      ok = false;
    }
  }
  if (ok && ::fdatasync(fd) != 0) {
    err = SysError("sync");
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    err = SysError("close");
    ok = false;
  }
  if (!ok) return Fail(why, err);
  synced_path_ = path;
  synced_generation_ = generation_;
  return true;
}

bool NandDevice::UnchangedSince(const std::string& path) const {
  return !path.empty() && path == synced_path_ && generation_ == synced_generation_;
}

bool NandDevice::Load(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(why, SysError("open"));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(why, SysError("stat"));
  if (!S_ISREG(st.st_mode)) return Fail(why, "not a regular file");
  uint8_t head[kHeaderBytes];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got >= 8 && std::memcmp(head, kMagic, sizeof kMagic) == 0) return LoadV1(path, why);
  if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kMagic2, sizeof kMagic2) != 0)
    return Fail(why, "not a saved device state");
  uint32_t f[8];
  for (int i = 0; i < 8; ++i) f[i] = Le32(head + 8 + 4 * i);
  const uint64_t data_off = Le64(head + 40), file_size = Le64(head + 48),
                 stored_sum = Le64(head + kChecksumAt);
  const uint32_t nbad = f[4], notp = f[5], npages = f[6];
  if (f[0] != kBlocks || f[1] != kPagesPerBlock || f[2] != kPageWords)
    return Fail(why, "saved for a device of another geometry");
  if (f[3] > 1 || nbad > kBlocks || notp > kOtpPages || npages > kRows) return Fail(why, "damaged header");
  const size_t table_words = nbad + 2 * size_t{kBlocks} + notp + npages;
  const uint64_t want_off = (kHeaderBytes + 4 * table_words + kDataAlign - 1) / kDataAlign * kDataAlign;
  const uint64_t want_size = want_off + (uint64_t{notp} + npages) * kPageBytes;
  if (data_off != want_off || file_size != want_size) return Fail(why, "damaged header");
  if (static_cast<uint64_t>(st.st_size) != file_size)
    return Fail(why, "damaged (" + std::to_string(st.st_size) + " bytes, the header says " +
                         std::to_string(file_size) + ")");

  auto back = std::make_unique<Backing>();
  // Mapped read-only (the checksum pass then maps the pages in; populating
  // up front serialises the loads of the four devices); a page the device
  // changes is copied out first.
  void* m = ::mmap(nullptr, file_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m != MAP_FAILED && !HostLittleEndian() && ::mprotect(m, file_size, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(m, file_size);  // the pages are converted in place below
    m = MAP_FAILED;
  }
  if (m != MAP_FAILED) {
    // Pages of the file not in the cache are then read in 2 MiB runs, which
    // the kernel maps (and unmaps) whole: about a hundredth of the cost of
    // single pages (a saved file still in the cache is held so already, as
    // Save writes it in 2 MiB pieces). Only advice: no matter if refused.
    ::madvise(m, file_size, MADV_HUGEPAGE);
    back->map = m;
    back->len = file_size;
    back->dev = st.st_dev;
    back->ino = st.st_ino;
  } else {
    back->heap.reset(new uint8_t[file_size]);
    back->len = file_size;
    for (uint64_t at = 0; at < file_size;) {
      const ssize_t k = ::pread(fd, back->heap.get() + at, file_size - at, static_cast<off_t>(at));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return Fail(why, k < 0 ? SysError("read") : std::string("damaged (ends early)"));
      at += static_cast<uint64_t>(k);
    }
  }
  const uint8_t* base = back->Data();

  // Checksum first: nothing of a damaged file is taken.
  uint8_t head0[kHeaderBytes];
  std::memcpy(head0, base, kHeaderBytes);
  PutLe64(head0 + kChecksumAt, 0);
  uint64_t sum = Chain(Chain(0, ChunkHash(head0, kHeaderBytes)),
                       ChunkHash(base + kHeaderBytes, data_off - kHeaderBytes));
  const uint64_t npg = uint64_t{notp} + npages;
  sum = ChainPages(sum, base + data_off, npg);
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  if (sum != stored_sum) return Fail(why, "damaged (checksum mismatch)");
#else
  // The fuzz build reads past the checksum, so that mutated files reach the
  // table checks below.
  (void)stored_sum;
#endif

  const uint8_t* t = base + kHeaderBytes;
  auto get = [&t]() {
    const uint32_t v = Le32(t);
    t += 4;
    return v;
  };
  std::vector<uint32_t> bad(nbad);
  std::vector<uint8_t> bad_map(kBlocks, 0);
  for (auto& b : bad) {
    b = get();
    if (b >= kBlocks) return Fail(why, "damaged factory-bad list");
    bad_map[b] = 1;
  }
  std::vector<uint32_t> erases(kBlocks), programs(kBlocks);
  for (auto& v : erases) v = get();
  for (auto& v : programs) v = get();
  std::vector<uint32_t> otp_pages(notp), rows(npages);
  for (size_t i = 0; i < notp; ++i) {
    otp_pages[i] = get();
    if (otp_pages[i] >= kOtpPages || (i && otp_pages[i] <= otp_pages[i - 1]))
      return Fail(why, "damaged OTP list");
  }
  for (size_t i = 0; i < npages; ++i) {
    rows[i] = get();
    if (rows[i] >= kRows || (i && rows[i] <= rows[i - 1])) return Fail(why, "damaged page list");
  }

  // The pages: in place on a little-endian host, else converted once.
  uint8_t* data = back->map ? static_cast<uint8_t*>(back->map) + data_off : back->heap.get() + data_off;
  if (!HostLittleEndian()) {
    for (uint64_t i = 0; i < npg * kPageWords; ++i) {
      const uint16_t v = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      std::memcpy(data + 2 * i, &v, 2);
    }
  }
  std::unique_ptr<uint16_t[]> otp[kOtpPages];
  for (size_t i = 0; i < notp; ++i) {
    otp[otp_pages[i]].reset(new uint16_t[kPageWords]);
    std::memcpy(otp[otp_pages[i]].get(), data + i * kPageBytes, kPageBytes);
  }
  ClearStore();
  uint16_t* words = reinterpret_cast<uint16_t*>(data + uint64_t{notp} * kPageBytes);
  for (size_t i = 0; i < npages; ++i) pages_[rows[i]] = words + i * kPageWords;
  backing_ = std::move(back);
  for (uint32_t i = 0; i < kOtpPages; ++i) otp_[i] = std::move(otp[i]);
  erase_count_.swap(erases);
  program_count_.swap(programs);
  factory_bad_.swap(bad_map);
  config_.factory_bad = bad;
  stored_pages_ = npages;
  otp_protected_ = f[3] != 0;
  Changed();
  synced_path_ = path;
  synced_generation_ = generation_;
  return true;
}

bool NandDevice::LoadV1(const std::string& path, std::string* why) {
  File f(path, "rb");
  char magic[8];
  uint32_t blocks = 0, ppb = 0, words = 0, prot = 0, nbad = 0;
  auto damaged = [why]() { return Fail(why, "damaged or not a saved device state"); };
  if (!f.Read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return damaged();
  if (!f.ReadU32(&blocks) || !f.ReadU32(&ppb) || !f.ReadU32(&words) || !f.ReadU32(&prot)) return damaged();
  if (blocks != kBlocks || ppb != kPagesPerBlock || words != kPageWords || prot > 1) return damaged();
  if (!f.ReadU32(&nbad) || nbad > kBlocks) return damaged();
  std::vector<uint32_t> bad(nbad);
  std::vector<uint8_t> bad_map(kBlocks, 0);
  for (auto& b : bad) {
    if (!f.ReadU32(&b) || b >= kBlocks) return damaged();
    bad_map[b] = 1;
  }
  std::vector<uint32_t> erases(kBlocks), programs(kBlocks);
  for (auto& v : erases)
    if (!f.ReadU32(&v)) return damaged();
  for (auto& v : programs)
    if (!f.ReadU32(&v)) return damaged();
  uint32_t notp = 0;
  if (!f.ReadU32(&notp) || notp > kOtpPages) return damaged();
  std::unique_ptr<uint16_t[]> otp[kOtpPages];
  for (uint32_t i = 0; i < notp; ++i) {
    uint32_t pg = 0;
    if (!f.ReadU32(&pg) || pg >= kOtpPages || otp[pg]) return damaged();
    otp[pg].reset(new uint16_t[kPageWords]);
    if (!f.ReadWords(otp[pg].get(), kPageWords)) return damaged();
  }
  uint32_t npages = 0;
  if (!f.ReadU32(&npages) || npages > kRows) return damaged();
  std::vector<uint32_t> rows(npages);
  std::unique_ptr<uint16_t[]> store(new uint16_t[size_t{npages} * kPageWords]);
  std::vector<uint8_t> seen(kRows, 0);
  for (uint32_t i = 0; i < npages; ++i) {
    uint32_t row = 0;
    if (!f.ReadU32(&row) || row >= kRows || seen[row]) return damaged();
    seen[row] = 1;
    rows[i] = row;
    if (!f.ReadWords(store.get() + size_t{i} * kPageWords, kPageWords)) return damaged();
  }
  char trailer[4];
  if (!f.Read(trailer, sizeof trailer) || std::memcmp(trailer, kTrailer, sizeof trailer) != 0 || !f.AtEnd())
    return damaged();

  ClearStore();
  for (uint32_t i = 0; i < npages; ++i) pages_[rows[i]] = pool_->Own(store.get() + size_t{i} * kPageWords);
  for (uint32_t i = 0; i < kOtpPages; ++i) otp_[i] = std::move(otp[i]);
  erase_count_.swap(erases);
  program_count_.swap(programs);
  factory_bad_.swap(bad_map);
  config_.factory_bad = bad;
  stored_pages_ = npages;
  otp_protected_ = prot != 0;
  Changed();
  synced_path_ = path;
  synced_generation_ = generation_;
  return true;
}

bool NandDevice::DumpRaw(const std::string& path, uint32_t first_block, uint32_t block_count) const {
  if (first_block > kBlocks || block_count > kBlocks - first_block) return false;
  File f(path, "wb");
  uint16_t page[kPageWords];
  for (uint32_t b = first_block; b < first_block + block_count; ++b)
    for (uint32_t p = 0; p < kPagesPerBlock; ++p) {
      ReadPageRaw(b, p, page);
      f.Words(page, kPageWords);
    }
  return f.Close();
}

}  // namespace sim
