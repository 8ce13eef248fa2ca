/*
 * Answers the module's host calls from configured state and records what the module does. Pin,
 * supply and socket changes are stored here first and then forwarded to the board if one is
 * linked, so the records exist either way. Address and clock queries go to the board when there is
 * one, else to fixed values and the host's own clock. Image reads use one pointer and size,
 * whichever image setter supplied them. Pointers handed to the module for setting texts, job
 * parameters and the work space lead into members, so reconfiguring the host can invalidate them.
 */
#include "sim/host/SimHost.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace sim {

SimHost::SimHost() {
  WorkSpaceSizeSet(1u << 20);
}

SimHost::~SimHost() {
  // Frees the blocks the module never gave back; the work space is released by its own deleter.
  for (auto& b : memBlocks_) std::free(b.first);
}

// ---- Configuration ----

void SimHost::SetBoard(BoardLink* link) {
  board_ = link;
  // A board linked late still receives the image and area configured earlier. Pin, supply and
  // socket states recorded before the link are not replayed to it.
  if (board_ && imageSize_) board_->ImageAttach(imageData_, imageSize_);
  if (board_) board_->ImageAreaSet(imageArea_);
}

SimClock& SimHost::Clock() {
  return board_ ? board_->Clock() : ownClock_;
}

void SimHost::SettingSet(const std::string& name, uint32_t value) {
  settings_[name] = Setting{true, value, std::to_string(value)};
}

void SimHost::SettingSetText(const std::string& name, const std::string& text) {
  Setting s{false, 0, text};
  if (!text.empty()) {
    char* end = nullptr;
    // Base 0 accepts C prefixes: "0x10" gives 16 and "010" gives 8. For "12ab" the end pointer
    // stops at the 'a', so the setting stays text only and SFValueGet answers 0 for it.
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (end && *end == '\0') {
      s.hasNumber = true;
      s.number = static_cast<uint32_t>(v);
    }
  }
  settings_[name] = s;
}

void SimHost::SettingRemove(const std::string& name) {
  settings_.erase(name);
}

void SimHost::SettingsClear() {
  settings_.clear();
}

void SimHost::ImageSet(std::vector<uint8_t> image) {
  image_ = std::move(image);
  // Taken after the move, since the previous buffer no longer belongs to image_; a linked board
  // must then be given the new pointer.
  imageData_ = image_.data();
  imageSize_ = image_.size();
  if (board_) board_->ImageAttach(imageData_, imageSize_);
}

void SimHost::ImageView(const uint8_t* data, uint64_t size) {
  image_.clear();
  imageData_ = data;
  // A null pointer forces size 0, so ImageBufGet never copies through it.
  imageSize_ = data ? size : 0;
  if (board_) board_->ImageAttach(imageData_, imageSize_);
}

void SimHost::ImageAreaSet(uint64_t bytes) {
  imageArea_ = bytes;
  if (board_) board_->ImageAreaSet(bytes);
}

void SimHost::JobParamSet(int selector, uint32_t value) {
  jobParams_[selector] = value;
}

void SimHost::JobParamStrSet(int selector, const std::string& text) {
  jobParamStrs_[selector] = text;
}

void SimHost::SectorSelectAll(int sectorClass, bool on) {
  if (sectorClass < 0 || sectorClass > 2) return;
  selection_[sectorClass].defaultOn = on;
  // The set holds exceptions to the default. Left in place, a sector switched off under an "on"
  // default would read as on once the default became "off".
  selection_[sectorClass].flipped.clear();
}

void SimHost::SectorSelect(int sectorClass, uint32_t sector, bool on) {
  if (sectorClass < 0 || sectorClass > 2) return;
  Selection& s = selection_[sectorClass];
  // Only differences are stored: with the default on, switching sector 5 off inserts it and
  // switching it on again erases it.
  if (on == s.defaultOn)
    s.flipped.erase(sector);
  else
    s.flipped.insert(sector);
}

bool SimHost::SectorSelected(int sectorClass, uint32_t sector) const {
  if (sectorClass < 0 || sectorClass > 2) return false;
  const Selection& s = selection_[sectorClass];
  return s.flipped.count(sector) ? !s.defaultOn : s.defaultOn;
}

uint64_t SimHost::MemOutstandingBytes() const {
  uint64_t n = 0;
  for (const auto& b : memBlocks_) n += b.second;
  return n;
}

void SimHost::WorkSpaceSizeSet(uint32_t bytes) {
  // Pointers handed out earlier by WorkSpaceGet die here. The size is zeroed before the
  // allocation, so a bad_alloc leaves an empty work space, not a null pointer with a size.
  workSpace_.reset();
  workSpaceBytes_ = 0;
  if (bytes == 0) return;
  workSpace_.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
  if (!workSpace_) throw std::bad_alloc();
  workSpaceBytes_ = bytes;
}

void SimHost::ClearRecords() {
  // Only the lists are emptied. The counters for event checks, allocations and sector commits run
  // on, as do the last pin and supply levels.
  eventLog_.clear();
  failReports_.clear();
  raises_.clear();
  lookups_.clear();
  cmdPhases_.clear();
  pinGroups_.clear();
}

int SimHost::PinLevel(int pin) const {
  auto it = pinLevels_.find(pin);
  return it == pinLevels_.end() ? -1 : it->second;
}

// ---- FlashProgAPI ----

int SimHost::Supply1Set(uint16_t level, int) {
  supplies_[1] = level;
  if (board_) board_->SupplySet(1, level);
  return 0;
}

int SimHost::Supply2Set(uint16_t level, int) {
  supplies_[2] = level;
  if (board_) board_->SupplySet(2, level);
  return 0;
}

int SimHost::Supply3Set(uint16_t level, int) {
  supplies_[3] = level;
  if (board_) board_->SupplySet(3, level);
  return 0;
}

int SimHost::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int, int) {
  pinLevels_[pin] = level;
  if (board_) board_->PinSet(pin, level);
  return 0;
}

int SimHost::SysEvtChk() {
  ++evtChecks_;
  // With stopAfter_ at 3, calls one and two answer 0, and the third and later ones answer 1.
  return (stopAfter_ && evtChecks_ >= stopAfter_) ? 1 : 0;
}

int SimHost::PinModeSet(int pin, int mode, int idleLevel) {
  pinModes_[pin] = PinMode{mode, idleLevel};
  if (board_) board_->PinModeSet(pin, mode, idleLevel);
  return 0;
}

void SimHost::DelayUs(uint32_t us) {
  // Widened before multiplying: 5,000,000 us is 5,000,000,000 ns, which does not fit in 32 bits.
  Clock().AdvanceNs(uint64_t{us} * 1000u);
}

void SimHost::DelayMs(uint32_t ms) {
  Clock().AdvanceNs(uint64_t{ms} * 1000000u);
}

uint32_t SimHost::DevBaseAddrGet() {
  return board_ ? board_->DevBaseAddr() : kFixedDevBase;
}

uint32_t SimHost::GangSktBaseAddrGet() {
  return board_ ? board_->GangSktBaseAddr() : kFixedGangSktBase;
}

uint32_t SimHost::CompareDataAddrGet() {
  return board_ ? board_->CompareDataAddr() : kFixedCompareData;
}

uint32_t SimHost::CompareMaskAddrGet() {
  return board_ ? board_->CompareMaskAddr() : kFixedCompareMask;
}

const char* SimHost::JobParamStrGet(int selector) {
  // A text set explicitly for this selector wins over the real image size. The generated text
  // lives in a member because the caller gets a bare pointer; the next such call overwrites it.
  if (selector == kJobParamImageSize && !jobParamStrs_.count(selector)) {
    imageSizeText_ = std::to_string(imageSize_);
    return imageSizeText_.c_str();
  }
  auto it = jobParamStrs_.find(selector);
  return it == jobParamStrs_.end() ? nullptr : it->second.c_str();
}

uint32_t SimHost::JobParamGet(int selector) {
  auto it = jobParams_.find(selector);
  return it == jobParams_.end() ? 0 : it->second;
}

uint32_t SimHost::SingleSktBaseAddrGet() {
  return board_ ? board_->SingleSktBaseAddr() : kFixedSingleSktBase;
}

int SimHost::PinGroupSet(int group, int pinWE, int pinRE, int pinALE, int pinCLE) {
  pinGroups_.push_back(PinGroup{group, pinWE, pinRE, pinALE, pinCLE});
  if (board_) board_->PinGroupSet(group, pinWE, pinRE, pinALE, pinCLE);
  return 0;
}

int SimHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                              uint32_t expected) {
  failReports_.push_back(FailReport{op, dutMask, address, expected});
  // Returning 0 ends the job and 1 lets it go on. The report is already recorded under each
  // policy.
  if (failPolicy_ == FailPolicy::Stop) return 0;
  if (failPolicy_ == FailPolicy::GoOn) {
    for (int dut = 0; dut < 4; ++dut) {
      // Mask 0x5 names DUTs 0 and 2, so sockets 4 and 2 are switched off. Mask bits above 3 are
      // ignored here.
      if (dutMask & (1u << dut)) SocketStateSet(kSocketOff, SocketOfDut(dut));
    }
  }
  return 1;
}

int SimHost::SectorEnableGet(int sectorClass, uint32_t sector) {
  return SectorSelected(sectorClass, sector) ? 1 : 0;
}

void SimHost::SectorEnableSet(int sectorClass, uint32_t sector, int on) {
  SectorSelect(sectorClass, sector, on != 0);
}

void SimHost::SectorEnableCommit() {
  ++sectorCommits_;
}

void SimHost::AccessTimingSet(uint32_t value) {
  accessTiming_ = value;
}

void* SimHost::MemAlloc(uint32_t bytes) {
  // Counted before the test, so MemFailNth(1) fails the very next call. The failed call counts
  // too, which makes the failure happen once.
  ++memAllocs_;
  if (memFailAt_ && memAllocs_ == memFailAt_) return nullptr;
  // A zero-byte request still gets a real block, so null means only failure; it is recorded with
  // size 0.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) return nullptr;
  memBlocks_[p] = bytes;
  return p;
}

void SimHost::MemFree(void* buffer) {
  auto it = memBlocks_.find(buffer);
  if (it == memBlocks_.end()) return;  // not ours (or null): ignored
  std::free(it->first);
  memBlocks_.erase(it);
}

int SimHost::SFValueGet(const char* name, uint32_t* value) {
  // Logged before the lookup, so misses appear as well; a null name is logged as an empty string.
  lookups_.push_back(name ? name : "");
  if (!name) return 0;
  auto it = settings_.find(name);
  if (it == settings_.end() || !it->second.hasNumber) return 0;
  if (value) *value = it->second.number;
  return 1;
}

int SimHost::SFStringGet(const char* name, char** text) {
  lookups_.push_back(name ? name : "");
  if (!name) return 0;
  auto it = settings_.find(name);
  if (it == settings_.end()) return 0;
  // Points into the stored setting, so it holds only until that setting is changed or removed.
  if (text) *text = &it->second.text[0];
  return 1;
}

void SimHost::EvtLogWrite(const char* text) {
  eventLog_.push_back(text ? text : "");
}

int SimHost::IsPinSupported(int pin) {
  return unsupportedPins_.count(pin) ? 0 : 1;
}

void SimHost::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message) {
  HostRaise raise(code, line, file, message);
  // Recorded before the throw, so the raise stays visible even if a caller swallows the exception.
  raises_.push_back(raise);
  throw raise;
}

void SimHost::SocketStateSet(int state, int socket) {
  // The mask keeps the index inside the eight-entry array; the board receives the socket number
  // unmasked.
  socketState_[socket & 7] = state;
  if (board_) board_->SocketStateSet(state, socket);
}

const CUR_OP_INFO* SimHost::CurOpInfoGet() {
  return &curOp_;
}

int SimHost::SocketStateGet(int socket) {
  if (board_) return board_->SocketStateGet(socket);
  // Turns the recorded state into a flag: kSocketOn gives 1, while kSocketOff, which is 4, gives
  // 0.
  return socketState_[socket & 7] == 1 ? 1 : 0;
}

uint32_t SimHost::WorkSpaceGet(void** address) {
  if (address) *address = workSpace_.get();
  return workSpaceBytes_;
}

uint32_t SimHost::ImageBufGet(uint64_t offset, void** destination, uint32_t count) {
  // With a 100-byte image, a 160-byte area, offset 90 and count 100, the end is 160 and 70 bytes
  // are answered: 10 copied from the image and 60 filled with FFh.
  const uint64_t end = imageArea_ > imageSize_ ? imageArea_ : imageSize_;
  if (!destination || !*destination || offset >= end) return 0;
  const uint64_t avail = end - offset;
  // Compared in 64 bits and narrowed afterwards; the smaller value never exceeds count, so the
  // cast loses nothing.
  const uint32_t n = static_cast<uint32_t>(avail < count ? avail : count);
  // The part in the image is copied, the rest of the area reads erased.
  const uint64_t inImage = offset < imageSize_ ? imageSize_ - offset : 0;
  const uint32_t copied = static_cast<uint32_t>(inImage < n ? inImage : n);
  uint8_t* dst = static_cast<uint8_t*>(*destination);
  // Skipped when the read starts past the image, where imageData_ may be null.
  if (copied) std::memcpy(dst, imageData_ + offset, copied);
  std::memset(dst + copied, 0xFF, n - copied);
  return n;
}

void SimHost::CmdPhaseMark(int phase) {
  cmdPhases_.push_back(phase);
}

uint32_t SimHost::HWRegAddrGet(int selector) {
  // Without a board, selector 3 answers 0xFA410060.
  return board_ ? board_->HWRegAddr(selector) : FixedRegAddr(selector);
}

void SimHost::HWCheckEnable(int on) {
  hwCheck_ = on != 0;
}

void SimHost::PinDriversEnable(int on) {
  pinDrivers_ = on != 0;
  if (board_) board_->PinDriversEnable(on != 0);
}

int SimHost::JobTypeGet() {
  return jobType_;
}

int SimHost::ImageStreamCtrl(int op, uint64_t* status, uint64_t* position, uint64_t* extra) {
  // Without a board there is no streaming engine: every request is refused.
  return board_ ? board_->ImageStreamCtrl(op, status, position, extra) : 1;
}

}  // namespace sim
