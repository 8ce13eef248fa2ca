// Contract of one simulated NAND device as the simulated FPGA drives it:
// one call per bus cycle. The board (sim/board) calls only this public face.
// The implementation lives beside this file.
//
// The model is a 4 Gbit x16 NAND with on-chip ECC and an OTP area:
// 4,096 blocks of 64 pages, each page 1,024 main words and 32 spare words.
// Column addresses are word addresses (two cycles), rows are
// block * 64 + page (three cycles, least significant byte first).
//
// Time model
// ----------
// The device never advances the clock. An array operation (read, program,
// erase, reset, feature access) records the clock time at which it ends;
// Ready() and the status register compare that time with clock.NowNs(), so
// the operation is done as soon as anyone has advanced the clock past its
// end. The board charges each processor access to the FPGA a configurable
// time and the module's spin loops advance the clock too. The default
// operation times are the part's typical ones (tR 25 us, about 70 us with
// on-chip ECC, tPROG 200 us, tBERS 700 us, tRST 5 us); the maxima are
// selectable (NandTiming::Maximum()).
//
// The algorithm's poll budgets are reset 500, read 30 (ECC off and on),
// program 750 and erase 30,000 status polls. A status poll is one gang read
// plus a spin of 10 passes (0.2 us); for a read with on-chip ECC to end
// within 30 polls the board's cost per processor access to the FPGA must be
// about 2 us or more. With the board's default of 3 us, and counting the
// accesses of the status set-up (compare registers, 70h) as the module makes
// them, the typical times need: a read with ECC 14 of its 30 polls (without
// ECC the read has ended by the first poll), a program 55 of 750, an erase
// 135 of 30,000 (100-pass spins), a reset 1 of 500, and an erase followed
// straight by a program polled with the program budget 211 of 750. At the
// maxima (tPROG 600 us, tBERS 3 ms) a program needs 180 and an erase 595
// polls; an erase followed straight by a program polled with the program
// budget then runs out of its 750 polls, as intended for margin tests. The
// board tests check these budgets. Otherwise a time-out only comes from a
// fault (stuck busy) or a deliberately slower timing set.
//
// Reads that take no status poll (the OTP read waits a fixed spin of about
// 10 us) may read data while the page read is still busy: by default the
// page register already holds the page then (see NandConfig::
// strict_busy_reads), and NandStats::reads_while_busy counts such cycles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimClock.h"
#include "sim/nand/RowTableAllocator.h"

namespace sim {

class NandPagePool;

// Array operation times in nanoseconds.
struct NandTiming {
  uint64_t read_ns = 25000;        // tR, on-chip ECC off
  uint64_t read_ecc_ns = 70000;    // tR with on-chip ECC on
  uint64_t program_ns = 200000;    // tPROG
  uint64_t erase_ns = 700000;      // tBERS
  uint64_t reset_ns = 5000;        // tRST when idle or reading
  uint64_t reset_busy_ns = 10000;  // tRST aborting a program or erase
  uint64_t feature_ns = 1000;      // tFEAT for SET/GET FEATURES
  static NandTiming Typical() { return NandTiming{}; }
  static NandTiming Maximum() {
    NandTiming t;
    t.read_ecc_ns = 75000;
    t.program_ns = 600000;
    t.erase_ns = 3000000;
    return t;
  }
};

// Deterministic faults of one device.
struct NandFaults {
  // A program of the block (and, if page >= 0, only that page) fails once the
  // block has been programmed `after` times before (0 = the first program).
  struct ProgramFail {
    uint32_t block = 0;
    int32_t page = -1;
    uint32_t after = 0;
  };
  // An erase of the block fails once it has been erased `after` times.
  struct EraseFail {
    uint32_t block = 0;
    uint32_t after = 0;
  };
  // The first program of the page after an erase leaves `count` flipped bits
  // in the stored main data, at positions drawn from `seed` (the same
  // positions every time); further programs of the page keep them.
  struct BitFlips {
    uint32_t block = 0;
    uint32_t page = 0;
    uint32_t count = 1;
    uint32_t seed = 1;
  };
  enum class StuckOp : uint8_t { kNone, kAny, kReset, kRead, kProgram, kErase };

  std::vector<ProgramFail> program_fail;
  std::vector<EraseFail> erase_fail;
  std::vector<BitFlips> bit_flips;
  // The device never becomes ready again (not even after a reset; a power
  // cycle clears it) after the `stuck_after`-th (0 = the first) operation of
  // kind `stuck_busy`. kAny counts resets, reads, programs and erases.
  StuckOp stuck_busy = StuckOp::kNone;
  uint32_t stuck_after = 0;
  // No device in the socket: reads float to FFFFh, nothing answers, and the
  // ready line is pulled up.
  bool absent = false;
};

struct NandConfig {
  // READ ID bytes (address 00h). A wrong-device socket gets other bytes.
  std::vector<uint8_t> id = {0x2C, 0xBC, 0x90, 0x55, 0x56};
  // Factory-bad blocks: spare word 0 of pages 0 and 1 reads 0000h.
  std::vector<uint32_t> factory_bad;
  // When set, the rest of a factory-bad block holds pseudo-random data from
  // this seed instead of FFFFh.
  bool factory_garbage = false;
  uint32_t garbage_seed = 0x1234;
  // Erasing a factory-bad block fails and keeps the marks, unless this is set.
  bool factory_bad_erasable = false;
  // Data read cycles while a page read is still busy: by default they already
  // deliver the page (the register is loaded when the read starts); strict
  // devices answer FFFFh until the read has ended, as an unready part would.
  bool strict_busy_reads = false;
  // Array operation mode after power-up (feature 90h P1; 08h = ECC on).
  uint8_t power_up_array_mode = 0;
  NandTiming timing;
  NandFaults faults;
};

struct NandStats {
  uint64_t commands = 0;
  uint64_t pages_read = 0;
  uint64_t pages_programmed = 0;
  uint64_t blocks_erased = 0;
  uint64_t program_failures = 0;
  uint64_t erase_failures = 0;
  uint64_t ecc_corrected_steps = 0;
  uint64_t ecc_uncorrectable_steps = 0;
  uint64_t reads_while_busy = 0;  // data read cycles before a page read ended
  uint64_t busy_ns = 0;           // sum of the array operation times
  uint64_t first_ns = 0;          // clock time of the first command seen
  uint64_t last_ns = 0;           // clock time of the last command seen
  uint64_t ElapsedNs() const { return last_ns - first_ns; }
};

class NandDevice {
 public:
  static constexpr uint32_t kBlocks = 4096;
  static constexpr uint32_t kPagesPerBlock = 64;
  static constexpr uint32_t kRows = kBlocks * kPagesPerBlock;
  static constexpr uint32_t kMainWords = 1024;
  static constexpr uint32_t kSpareWords = 32;
  static constexpr uint32_t kPageWords = kMainWords + kSpareWords;  // 1056
  static constexpr uint32_t kOtpPages = 32;                         // pages 0..31 of the OTP block
  static constexpr uint32_t kOtpFirstPage = 2;                      // pages 2..31 are usable
  static constexpr uint32_t kEccSteps = 4;                          // 512 bytes each
  static constexpr int kEccStrength = 4;                            // bits per step

  // Status register bits.
  static constexpr uint8_t kStatusFail = 0x01;
  static constexpr uint8_t kStatusFailC = 0x02;
  static constexpr uint8_t kStatusCorrected = 0x08;  // read with on-chip ECC
  static constexpr uint8_t kStatusArdy = 0x20;
  static constexpr uint8_t kStatusRdy = 0x40;
  static constexpr uint8_t kStatusWpN = 0x80;

  // Feature addresses and the array operation mode values.
  static constexpr uint8_t kFeatArrayMode = 0x90;
  static constexpr uint8_t kModeNormal = 0x00;
  static constexpr uint8_t kModeOtp = 0x01;
  static constexpr uint8_t kModeOtpProtect = 0x03;
  static constexpr uint8_t kModeEccOn = 0x08;

  explicit NandDevice(SimClock& clock);
  // Devices given one pool share the pages they hold alike (see
  // NandPagePool); without one the device has a pool of its own.
  NandDevice(SimClock& clock, const NandConfig& config, std::shared_ptr<NandPagePool> pool = nullptr);
  ~NandDevice();
  NandDevice(const NandDevice&) = delete;
  NandDevice& operator=(const NandDevice&) = delete;

  // --- Bus cycles (x16 bus; command and address bytes on I/O[7:0]) ---
  void CommandCycle(uint8_t cmd);
  void AddressCycle(uint8_t addr);
  // n address cycles, same result as n calls.
  void AddressCycles(const uint8_t* addr, uint32_t n);
  void DataIn(uint16_t word);
  uint16_t DataOut();
  // Chip enable: true = CE# asserted (low), the device listens.
  void SetChipEnable(bool asserted);
  // Write protect: true = WP# asserted (low), program and erase are refused.
  void SetWriteProtect(bool asserted);
  // Supply on/off: off loses volatile state (page register, features that
  // are volatile); on starts as after power-up.
  void SetPower(bool on);
  // Ready/busy line: true = ready (the array operation, if any, has ended at
  // the current clock time).
  bool Ready();
  // Clock time when the current array operation ends (0 when idle).
  uint64_t BusyUntilNs() const;

  // --- Block transfers: n consecutive data cycles, same result as n calls ---
  void DataInBlock(const uint16_t* words, uint32_t n);
  void DataOutBlock(uint16_t* words, uint32_t n);
  // The next n data-out words read straight from the page register, when
  // they are plain register reads (as DataOutBlock, without the copy): valid
  // until the next bus cycle or change to the stored pages (after a plain
  // read the words are the stored page itself). Null, and nothing read,
  // otherwise.
  const uint16_t* DataOutView(uint32_t n);
  // True when the next n data-in (data-out) cycles are plain page-register
  // transfers, which give the same result at any clock time. The out form
  // first takes the switch to register output that a data cycle now would.
  bool DataInPlain(uint32_t n) const { return fast_in_end_ && col_ + n <= fast_in_end_; }
  bool DataOutPlain(uint32_t n);
  // True when [p, p + n) lies in the one read-only all-FFFFh page that data
  // out reads from after a plain read of an erased page: such words are
  // known to be all FFFFh without reading them.
  static bool ErasedView(const uint16_t* p, uint32_t n);
  // True when the next DataOut reads the status register (or, the device not
  // listening, the floating bus): such a read changes nothing. *word is what
  // it gives and *until_ns the clock time before which that stays so (the
  // end of the busy time, else never), as long as OutEpoch() stays the same.
  bool StatusOutHolds(uint16_t* word, uint64_t* until_ns) const;
  // Counts the changes that can alter what a data-out cycle gives (bus
  // cycles and pins that change the output state, faults, power, reset).
  // Devices on one board may count into one shared counter (OutEpochShare).
  uint32_t OutEpoch() const { return *out_epoch_; }
  void OutEpochShare(uint32_t* counter) { out_epoch_ = counter ? counter : &own_out_epoch_; }

  // --- Configuration (any time; Configure re-creates the factory state) ---
  void Configure(const NandConfig& config);
  const NandConfig& Config() const { return config_; }
  void SetTiming(const NandTiming& timing) { config_.timing = timing; }
  // Fault knobs may be changed at any time and act from the next operation;
  // change `absent` through SetFaults (it changes what the bus sees at once).
  NandFaults& Faults() { return config_.faults; }
  void SetFaults(const NandFaults& faults);
  void SetId(const std::vector<uint8_t>& id) { config_.id = id; }

  // --- Inspection and direct access (no bus cycles, no time, no stats) ---
  // Copies the stored page (1,056 words) as the array holds it, no ECC.
  void ReadPageRaw(uint32_t block, uint32_t page, uint16_t* words) const;
  // Stores the page as given (replacing, not ANDing).
  void WritePageRaw(uint32_t block, uint32_t page, const uint16_t* words);
  // Writes the page as a program with on-chip ECC on would (AND, parity).
  void ProgramPageDirect(uint32_t block, uint32_t page, const uint16_t* words, bool with_ecc);
  void ReadOtpPageRaw(uint32_t page, uint16_t* words) const;
  // Flips one stored bit (word 0..1055, bit 0..15) of a page.
  void FlipStoredBit(uint32_t block, uint32_t page, uint32_t word, uint32_t bit);
  // Flips `count` distinct stored main-data bits of a page chosen from seed.
  void InjectBitFlips(uint32_t block, uint32_t page, uint32_t count, uint32_t seed);
  bool PageStored(uint32_t block, uint32_t page) const;
  uint32_t StoredPages() const { return stored_pages_; }
  uint32_t EraseCount(uint32_t block) const;
  uint32_t ProgramCount(uint32_t block) const;
  bool OtpProtected() const { return otp_protected_; }
  bool EccEnabled() const { return (feat_array_mode_ & kModeEccOn) != 0; }
  uint8_t ArrayMode() const { return feat_array_mode_; }
  bool Powered() const { return powered_; }
  bool ChipEnabled() const { return ce_; }
  uint8_t Status() const;  // the live status register, as 70h reads it
  const NandStats& Stats() const { return stats_; }
  void ClearStats() { stats_ = NandStats{}; }

  // --- Persistence ---
  // Whole non-volatile state: array, spare, OTP and its protection,
  // factory-bad list, wear counts, with a checksum over the whole file.
  // Returns false on an I/O or format error, with the reason in `why` when
  // given (Load leaves the device unchanged then: a file whose checksum does
  // not match is refused). Load maps the file where it can, so the stored
  // pages are not copied; a page the device changes later gets its own copy.
  bool Save(const std::string& path, std::string* why = nullptr) const;
  bool Load(const std::string& path, std::string* why = nullptr);
  // True when the non-volatile state is exactly what the device last loaded
  // from or saved to `path` (nothing has been programmed, erased, flipped or
  // reconfigured since), so a save to `path` would write the same state.
  bool UnchangedSince(const std::string& path) const;
  // Raw dump: per page 2,048 main bytes then 64 spare bytes, each word high
  // byte first. Blocks [first, first + count).
  bool DumpRaw(const std::string& path, uint32_t first_block = 0, uint32_t block_count = kBlocks) const;

 private:
  enum class Seq : uint8_t {
    kNone,
    kRead,        // 00h, address, waiting for 30h
    kProgram,     // 80h, address, data, waiting for 10h
    kErase,       // 60h, rows, waiting for D0h
    kReadId,      // 90h, waiting for its address
    kSetFeature,  // EFh, address, four parameters
    kGetFeature,  // EEh, waiting for the address
    kOtpRead,     // AFh, address, waiting for 30h
    kOtpProgram,  // A0h, address, data, waiting for 10h
    kOtpProtect,  // A5h, address, waiting for 10h
  };
  enum class Out : uint8_t { kNone, kData, kDataPending, kStatus, kId, kFeature };
  enum class Op : uint8_t { kReset, kRead, kProgram, kErase, kFeature };

  uint16_t SlowDataOut();
  void SlowDataIn(uint16_t word);
  void UpdateFast();
  void Init();
  void FactoryState();
  void PowerUpState();
  void StartBusy(Op op, uint64_t ns);
  bool Busy() const { return clock_.NowNs() < busy_until_; }
  bool StuckNow(Op op);
  uint32_t Row() const;
  uint32_t Column() const;
  uint16_t* PageFor(uint32_t row);
  uint16_t* OtpPageFor(uint32_t page);
  void ApplyProgramTo(uint16_t* dst) const;
  void DetachRegister();
  void FillRegister(uint32_t from, uint32_t n);
  void DoRead(bool otp);
  void DoProgram(bool otp);
  void DoErase();
  void DoOtpProtect();
  void ConfirmSetFeature();
  void EccEncode(uint16_t* page) const;
  void EccDecode(uint16_t* page);
  void ApplyConfiguredFlips(uint32_t row);
  uint16_t* MaterializePage(uint32_t row);
  bool InBacking(const uint16_t* page) const;
  void DropBlock(uint32_t block);
  void ReleaseStore();
  void ClearStore();
  void Changed() { ++generation_; }
  bool LoadV1(const std::string& path, std::string* why);

  SimClock& clock_;
  NandConfig config_;
  NandStats stats_;

  // Array storage: one pointer per row; null = erased (all FFFFh). The
  // pages come from the pool (or lie in the mapped state file they were
  // loaded from); a page that others hold too is copied before it changes.
  struct Backing;
  std::vector<uint16_t*, RowTableAllocator<uint16_t*>> pages_;
  std::shared_ptr<NandPagePool> pool_;
  std::unique_ptr<Backing> backing_;  // the mapped (or read) state file
  uint64_t generation_ = 0;           // counts changes of the non-volatile state
  mutable std::string synced_path_;   // file that holds the state as of synced_generation_
  mutable uint64_t synced_generation_ = 0;
  std::unique_ptr<uint16_t[]> otp_[kOtpPages];
  std::vector<uint32_t> erase_count_;
  std::vector<uint32_t> program_count_;
  std::vector<uint8_t> factory_bad_;
  uint32_t stored_pages_ = 0;
  bool otp_protected_ = false;

  // Volatile state.
  // The page register. After a plain read (no ECC, not OTP) data out reads
  // the stored page itself, or the shared erased page, through reg_src_;
  // reg_ takes a copy only when the stored page is about to change or go
  // (DetachRegister). After 80h/A0h the all-FFFFh preset is pending
  // (reg_fill_) until the first data-in, which fills only the words it does
  // not cover, or the next command, which fills them all.
  alignas(64) uint16_t reg_[kPageWords];  // aligned: whole-page copies in and out
  const uint16_t* reg_src_ = reg_;        // what data out reads: reg_ or a read-only page
  bool reg_fill_ = false;                 // reg_ stands for all FFFFh, not yet written
  uint32_t col_ = 0;
  Out out_ = Out::kStatus;
  Seq seq_ = Seq::kNone;
  uint8_t addr_[5] = {};
  uint32_t addr_n_ = 0;
  uint8_t feat_addr_ = 0;
  uint8_t feat_param_[4] = {};
  uint32_t feat_n_ = 0;
  uint8_t feat_store_[256][4] = {};
  uint8_t feat_array_mode_ = 0;
  uint32_t id_pos_ = 0;
  uint8_t id_addr_ = 0;
  uint8_t fail_bits_ = 0;   // FAIL / FAILC / corrected of the last operation
  bool wp_report_ = false;  // last program hit the protected OTP area
  Op last_op_ = Op::kReset;
  uint64_t busy_until_ = 0;
  uint32_t stuck_counter_ = 0;
  bool ce_ = true;
  bool wp_ = false;
  bool powered_ = true;
  bool listen_ = true;  // powered, present and chip enable asserted
  // kPageWords while DataOut (DataIn) is a plain page-register read (write),
  // else 0: the hot paths then take one compare.
  uint32_t fast_out_end_ = 0;
  uint32_t fast_in_end_ = 0;
  uint32_t own_out_epoch_ = 0;
  uint32_t* out_epoch_ = &own_out_epoch_;
};

// The per-cycle hot paths: a page-register transfer in the common case.
// A status poll (the commonest read while an array operation runs) is
// answered here too.
inline uint16_t NandDevice::DataOut() {
  if (col_ < fast_out_end_) return reg_src_[col_++];
  if (out_ == Out::kStatus && listen_) return Status();
  return SlowDataOut();
}

inline uint8_t NandDevice::Status() const {
  uint8_t s = (wp_ || wp_report_) ? 0 : kStatusWpN;
  if (!Busy()) s |= kStatusRdy | kStatusArdy | fail_bits_;
  return s;
}

inline bool NandDevice::StatusOutHolds(uint16_t* word, uint64_t* until_ns) const {
  if (!listen_) {
    *word = 0xFFFF;
    *until_ns = ~uint64_t{0};
    return true;
  }
  if (col_ < fast_out_end_ || out_ != Out::kStatus) return false;
  *word = Status();
  *until_ns = Busy() ? busy_until_ : ~uint64_t{0};
  return true;
}

inline void NandDevice::DataIn(uint16_t word) {
  if (col_ < fast_in_end_) {
    if (reg_fill_) FillRegister(col_, 1);
    reg_[col_++] = word;
    return;
  }
  SlowDataIn(word);
}

}  // namespace sim
