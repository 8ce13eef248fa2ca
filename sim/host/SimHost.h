// The simulated programmer's host: implements every host operation the
// module calls, keeps what the module reports (event log, socket failures,
// raises) and answers from what a test or the job runner configured
// (settings, image, sector selection, work space, stop and failure knobs).
//
// Without a board the host answers register addresses from a fixed map and
// keeps its own clock. With SetBoard(link) the addresses, socket state, pins,
// supplies, pin drivers, the image stream and the clock are the board's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/ProgAPI.h"
#include "sim/SimClock.h"
#include "sim/host/BoardLink.h"
#include "sim/host/HostRaise.h"

namespace sim {

// The board-less register map.
constexpr uint32_t kFixedDevBase = 0xFA400000u;
constexpr uint32_t kFixedGangSktBase = 0xFA400100u;
constexpr uint32_t kFixedSingleSktBase = 0xFA400200u;
constexpr uint32_t kFixedCompareData = 0xFA400300u;
constexpr uint32_t kFixedCompareMask = 0xFA400302u;
constexpr uint32_t kFixedRegBase = 0xFA410000u;  // selector s at base + 0x20 * s
inline uint32_t FixedRegAddr(int selector) {
  return kFixedRegBase + 0x20u * static_cast<uint32_t>(selector);
}

// Job parameter selectors.
constexpr int kJobParamByteOrder = 8;
constexpr int kJobParamImageSize = 18;

struct FailReport {
  AlgorithmTypes::DEV_OP_E op;
  uint8_t dutMask;
  uint32_t address;
  uint32_t expected;
};

// How the host answers a socket failure report. GoOn drops the failing
// sockets (switches them off) and goes on with the others, as a programmer
// does; GoOnKeepSockets goes on with the failing sockets still switched on;
// Stop ends the job.
enum class FailPolicy { GoOn, GoOnKeepSockets, Stop };

class SimHost : public FlashProgAPI {
 public:
  SimHost();
  ~SimHost() override;
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  // ---- Configuration ----
  void SetBoard(BoardLink* link);
  BoardLink* Board() const { return board_; }
  // The clock in force: the board's once one is set, else the host's own.
  SimClock& Clock();

  // Settings by exact name. A number is also visible as decimal text; a text
  // is visible to SFValueGet when it reads as a number (C notation).
  void SettingSet(const std::string& name, uint32_t value);
  void SettingSetText(const std::string& name, const std::string& text);
  void SettingRemove(const std::string& name);
  void SettingsClear();
  // Names the module asked for, in order (present or not).
  const std::vector<std::string>& SettingLookups() const { return lookups_; }

  // The job's image. Selector 18 answers its size as decimal text.
  void ImageSet(std::vector<uint8_t> image);
  // The job's image as bytes the caller keeps alive and unchanged while the
  // host uses them (no copy); Image() then stays empty.
  void ImageView(const uint8_t* data, uint64_t size);
  const std::vector<uint8_t>& Image() const { return image_; }
  // The image area of the device definition, in bytes: ImageBufGet answers
  // reads up to its end, bytes past the image reading as erased (FFh), as a
  // programmer's host pads a short data file. 0 (the default): the image
  // itself, reads clamped at its end.
  void ImageAreaSet(uint64_t bytes);
  void JobParamSet(int selector, uint32_t value);
  void JobParamStrSet(int selector, const std::string& text);
  void JobTypeSet(int type) { jobType_ = type; }
  void CurOpSet(uint32_t opCode) { curOp_.opCode = opCode; }

  // Sector selection per class (0 erase, 1 program, 2 protect); all selected
  // until told otherwise.
  void SectorSelectAll(int sectorClass, bool on);
  void SectorSelect(int sectorClass, uint32_t sector, bool on);
  bool SectorSelected(int sectorClass, uint32_t sector) const;
  int SectorCommits() const { return sectorCommits_; }

  // SysEvtChk answers "stop" from the n-th call on (0 = never).
  void StopAfterEvtChecks(uint32_t n) { stopAfter_ = n; }
  uint32_t EvtChecks() const { return evtChecks_; }

  // MemAlloc fails the n-th call from now (0 = never).
  void MemFailNth(uint32_t n) { memFailAt_ = n ? memAllocs_ + n : 0; }
  uint32_t MemAllocs() const { return memAllocs_; }
  size_t MemOutstandingBlocks() const { return memBlocks_.size(); }
  uint64_t MemOutstandingBytes() const;

  void WorkSpaceSizeSet(uint32_t bytes);

  void FailPolicySet(FailPolicy p) { failPolicy_ = p; }
  void PinUnsupported(int pin) { unsupportedPins_.insert(pin); }

  // ---- What the module did ----
  const std::vector<std::string>& EventLog() const { return eventLog_; }
  const std::vector<FailReport>& FailReports() const { return failReports_; }
  const std::vector<HostRaise>& Raises() const { return raises_; }
  void ClearRecords();

  uint16_t SupplyLevel(int supply) const { return supplies_[supply & 3]; }
  int PinLevel(int pin) const;  // -1 never driven
  struct PinMode {
    int mode;
    int idleLevel;
  };
  const std::map<int, PinMode>& PinModes() const { return pinModes_; }
  struct PinGroup {
    int group, we, re, ale, cle;
  };
  const std::vector<PinGroup>& PinGroups() const { return pinGroups_; }
  bool PinDriversOn() const { return pinDrivers_; }
  bool HWCheckOn() const { return hwCheck_; }
  uint32_t AccessTiming() const { return accessTiming_; }
  const std::vector<int>& CmdPhases() const { return cmdPhases_; }
  int SocketStateRecorded(int socket) const { return socketState_[socket & 7]; }

  // ---- FlashProgAPI ----
  int Supply1Set(uint16_t level, int flag) override;
  int Supply2Set(uint16_t level, int flag) override;
  int Supply3Set(uint16_t level, int flag) override;
  int PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int arg3, int arg4) override;
  int SysEvtChk() override;
  int PinModeSet(int pin, int mode, int idleLevel) override;
  void DelayUs(uint32_t us) override;
  void DelayMs(uint32_t ms) override;
  uint32_t DevBaseAddrGet() override;
  uint32_t GangSktBaseAddrGet() override;
  uint32_t CompareDataAddrGet() override;
  uint32_t CompareMaskAddrGet() override;
  const char* JobParamStrGet(int selector) override;
  uint32_t JobParamGet(int selector) override;
  uint32_t SingleSktBaseAddrGet() override;
  int PinGroupSet(int group, int pinWE, int pinRE, int pinALE, int pinCLE) override;
  int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                       uint32_t expected) override;
  int SectorEnableGet(int sectorClass, uint32_t sector) override;
  void SectorEnableSet(int sectorClass, uint32_t sector, int on) override;
  void AccessTimingSet(uint32_t value) override;
  void* MemAlloc(uint32_t bytes) override;
  void MemFree(void* buffer) override;
  int SFValueGet(const char* name, uint32_t* value) override;
  int SFStringGet(const char* name, char** text) override;
  void EvtLogWrite(const char* text) override;
  int IsPinSupported(int pin) override;
  [[noreturn]] void ExceptionThrow(uint32_t code, uint16_t line, const char* file,
                                   const char* message) override;
  void SocketStateSet(int state, int socket) override;
  const CUR_OP_INFO* CurOpInfoGet() override;
  int SocketStateGet(int socket) override;
  uint32_t WorkSpaceGet(void** address) override;
  uint32_t ImageBufGet(uint64_t offset, void** destination, uint32_t count) override;
  void CmdPhaseMark(int phase) override;
  uint32_t HWRegAddrGet(int selector) override;
  void HWCheckEnable(int on) override;
  void PinDriversEnable(int on) override;
  void SectorEnableCommit() override;
  int JobTypeGet() override;
  int ImageStreamCtrl(int op, uint64_t* status, uint64_t* position, uint64_t* extra) override;

 private:
  struct Setting {
    bool hasNumber;
    uint32_t number;
    std::string text;
  };

  BoardLink* board_ = nullptr;
  SimClock ownClock_;

  std::map<std::string, Setting> settings_;
  std::vector<std::string> lookups_;
  std::vector<uint8_t> image_;
  const uint8_t* imageData_ = nullptr;  // image_ or the caller's bytes
  uint64_t imageSize_ = 0;
  uint64_t imageArea_ = 0;
  std::map<int, uint32_t> jobParams_;
  std::map<int, std::string> jobParamStrs_;
  std::string imageSizeText_;
  int jobType_ = 1;
  CUR_OP_INFO curOp_{};

  // Per class: the default and the sectors that differ from it.
  struct Selection {
    bool defaultOn = true;
    std::set<uint32_t> flipped;
  };
  Selection selection_[3];
  int sectorCommits_ = 0;

  uint32_t stopAfter_ = 0;
  uint32_t evtChecks_ = 0;
  uint32_t memAllocs_ = 0;
  uint32_t memFailAt_ = 0;
  std::map<void*, uint32_t> memBlocks_;
  // Zero-filled on demand (calloc): a large work space the module only partly
  // uses costs no fill and no page faults for the rest.
  struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeBytes> workSpace_;
  uint32_t workSpaceBytes_ = 0;

  FailPolicy failPolicy_ = FailPolicy::GoOn;
  std::set<int> unsupportedPins_;

  std::vector<std::string> eventLog_;
  std::vector<FailReport> failReports_;
  std::vector<HostRaise> raises_;

  uint16_t supplies_[4] = {0, 0, 0, 0};
  std::map<int, int> pinLevels_;
  std::map<int, PinMode> pinModes_;
  std::vector<PinGroup> pinGroups_;
  bool pinDrivers_ = false;
  bool hwCheck_ = false;
  uint32_t accessTiming_ = 0;
  std::vector<int> cmdPhases_;
  int socketState_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};

}  // namespace sim
