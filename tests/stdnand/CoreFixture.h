// The module as the host sees it: a simulated programmer (host, board, four
// devices), the load module's handshake, and the algorithm object it hands
// out. Each test case runs in its own process, so the module's statics and
// its one object start fresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/FlashAlg.h"
#include "sim/board/Programmer.h"
#include "stdnand/StdNand.h"

// Tests look at the object's state through this friend.
struct StdNandTestAccess {
  static uint8_t* Primary(StdNand* a) { return a->m_PrimaryBadBlockInfo_p; }
  static uint8_t* Secondary(StdNand* a) { return a->m_SecondaryBadBlockInfo_p; }
  static uint32_t BlkBadMax(StdNand* a) { return a->m_BlkBadMax; }
  static uint32_t MarkOffset(StdNand* a) { return a->m_BadBlkmarkOffset; }
  static uint16_t MarkMask(StdNand* a) { return a->m_BBMarkCompMask; }
  static uint32_t ErrorBits(StdNand* a) { return a->m_ErrorBitsPerPage; }
  static uint8_t VerifyEveryNth(StdNand* a) { return a->m_VerifyEveryNth; }
  static bool VerifyAfterProg(StdNand* a) { return a->m_VerifyAfterProg; }
  static bool CheckBBMark(StdNand* a) { return a->m_CheckBBMarkInDataFile; }
  static bool ForceOtpBlank(StdNand* a) { return a->m_ForceOtpBlankCheck; }
  static uint32_t SchemeNumber(StdNand* a) { return a->m_SchemeNumber; }
  static bool Fill00(StdNand* a) { return a->m_Fill00InitialBB; }
  static uint32_t BusyPollDelay(StdNand* a) { return a->m_uSdelayBusyPoll; }
  static uint16_t ReadyMask(StdNand* a) { return a->m_ReadyBitMask; }
  static bool SkipFreePages(StdNand* a) { return a->m_SkipFreePages; }
  static bool SkipLastFree(StdNand* a) { return a->m_SkipLastFreeSpace; }
  static uint32_t BBDetection(StdNand* a) { return a->m_BBDetection; }
  static uint32_t MarkStyle(StdNand* a) { return a->m_BBMarkStyle; }
  static bool SafetyOff(StdNand* a) { return a->m_SafetyIdCheckOff; }
  static bool HardwareEcc(StdNand* a) { return a->m_HardwareEcc; }
  static uint32_t ExtraIdCount(StdNand* a) { return a->m_ExtraIdCount; }
  static uint16_t ExtraId(StdNand* a, int i) { return a->m_ExtraIds[i]; }
  static uint8_t* PageBuf(StdNand* a) { return a->m_PageBuf_p; }
  static uint8_t ChipEccState(StdNand* a) { return a->m_ChipEccState; }
  static uint32_t DutsOffMask(StdNand* a) { return a->m_DutsOffMask; }
  static uint32_t& AleStyle(StdNand* a) { return a->m_AleStyle; }
  static bool& ProgFlag(StdNand* a) { return a->m_ProgFlag; }
  static bool& Use8BitMarking(StdNand* a) { return a->m_bUse8BitBadBlockMarking; }
  static uint16_t& MarkMaskRef(StdNand* a) { return a->m_BBMarkCompMask; }
  static uint32_t& MainSize(StdNand* a) { return a->m_MainSize; }
  static uint32_t& SpareSize(StdNand* a) { return a->m_SpareSize; }
  static uint8_t& DataWidth(StdNand* a) { return a->m_DataWidth; }
  static int* MarkBadCount(StdNand* a) { return a->m_MarkBadCount; }
  static uint32_t** MarkBadList(StdNand* a) { return a->m_MarkBadList; }
  static int MarkBadResult(StdNand* a) { return a->m_MarkBadResult; }
};

namespace core {

// FPGA kinds the main road runs on.
constexpr uint32_t kStandardFpga = 0x0008;
uint32_t AcceleratedFpga();  // 0xF111, revision 6

// What one socket holds.
struct Socket {
  std::vector<uint32_t> factoryBad;
  bool absent = false;
  std::vector<uint8_t> id;  // empty: the device's own
  bool stuckBusy = false;   // never ready again after its first operation
};

class Rig {
 public:
  explicit Rig(uint32_t fpgaVersion = kStandardFpga, const std::vector<Socket>& sockets = {});
  ~Rig();

  sim::SimHost& Host() { return prog_->Host(); }
  sim::Programmer& Prog() { return *prog_; }
  // Handshake: the module's algorithm object for this host.
  StdNand* Handshake();
  StdNand* Alg() const { return alg_; }
  FlashAlg* Handle() const { return handle_; }
  // Signal 4; true when answered.
  bool Destroy();

  // Raises of the host as a readable result of a call.
  template <typename F>
  static std::string RaiseOf(F&& f) {
    try {
      f();
    } catch (const sim::HostRaise& r) {
      return std::to_string(r.code) + ":" + r.message;
    }
    return "";
  }

  // Event-log lines that contain the text.
  size_t LogCount(const std::string& text) const;
  bool Logged(const std::string& text) const { return LogCount(text) > 0; }

 private:
  std::unique_ptr<sim::Programmer> prog_;
  FlashAlg* handle_ = nullptr;
  StdNand* alg_ = nullptr;
};

}  // namespace core
