// The hardware-access object on the simulated board with four devices, as
// the NAND algorithm sets it up: host registered with the platform services,
// object in the arena, Initialize, and (on accelerator FPGAs) the defaults
// and the state-machine parameters, then the device's pins.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/DebugPort.h"
#include "sim/board/Board.h"
#include "sim/board/Programmer.h"
#include "sim/host/SimHost.h"

namespace nandhw_test {

constexpr uint32_t kB = sim::board::kBlockBase;

inline PIN_NAME_E Pin(int p) {
  return static_cast<PIN_NAME_E>(p);
}

struct ApiDeleter {
  void operator()(NANDHardwareAPI* p) const { NANDHardwareAPI::DeleteObj(p); }
};
using ApiPtr = std::unique_ptr<NANDHardwareAPI, ApiDeleter>;

inline sim::BoardConfig BoardWith(uint32_t version) {
  sim::BoardConfig cfg;
  cfg.fpgaVersion = version;
  return cfg;
}

// x16 page of the simulated part: 1,024 main + 32 spare words.
constexpr uint32_t kPageWords = sim::NandDevice::kPageWords;

class Rig {
 public:
  explicit Rig(const sim::BoardConfig& cfg = sim::BoardConfig())
      : prog(cfg), board(prog.Board()), host(prog.Host()) {
    LM_Phapi::LMRegisterAPI(&host);
    plat::DebugPortClear();
    api.reset(NANDHardwareAPI::CreateObj());
  }
  ~Rig() {
    board.StuckBitsClear();
    for (int d = 0; d < 4; ++d) board.DutStuckBusy(d, false);
    api.reset();
  }

  // Initialize and, with the accelerator, the defaults and the parameters.
  void Start(bool perSocketCE = false, uint32_t busyPollUs = 0) {
    ASSERT_EQ(0, api->Initialize(&host, perSocketCE));
    if (api->SpeedUpInstalled()) {
      api->SetFPGADefaults();
      NAND_API_PARMS p{kPageWords, 5, 16, 0, true, busyPollUs};
      api->SM_InitNandParameters(&p);
    }
  }
  // The device's own pins (CE 8, WE 10, OE 187, ALE 188, CLE 189), or the
  // per-socket chip-enable set.
  void Pins(bool perSocketCE = false) {
    if (perSocketCE) {
      api->InitPins(Pin(8), Pin(166), Pin(167), Pin(165), Pin(164));
    } else {
      api->InitPins(Pin(8), Pin(10), Pin(187), Pin(188), Pin(189));
    }
  }
  // Supplies on, chip enable low: the devices listen.
  void PowerUp() {
    prog.PowerUp();
    api->PinSet(Pin(8), PIN_LEVEL_LOW);
  }

  void Cmd(uint8_t c) {
    api->SetCLE(true);
    api->GangDataReg().Write(c);
    api->SetCLE(false);
  }
  void Addr(uint8_t a) {
    api->SetALE(true);
    api->GangDataReg().Write(a);
    api->SetALE(false);
  }
  // Page read set-up on every DUT (standard path), data ready afterwards.
  void ReadSetup(uint32_t block, uint32_t page) {
    const uint32_t row = block * sim::NandDevice::kPagesPerBlock + page;
    Cmd(0x00);
    Addr(0);
    Addr(0);
    Addr(static_cast<uint8_t>(row));
    Addr(static_cast<uint8_t>(row >> 8));
    Addr(static_cast<uint8_t>(row >> 16));
    Cmd(0x30);
    WaitReady();
  }
  void WaitReady() {
    board.Clock().AdvanceNs(200000);
    // Back to data output after the status reads of a real busy wait.
  }
  void CompareMask(uint16_t m) { plat::RegWrite16(host.CompareMaskAddrGet(), m); }

  // A raise of the object: code, line and message as the host saw them.
  template <typename F>
  sim::HostRaise Raised(F&& f) {
    try {
      f();
    } catch (const sim::HostRaise& r) {
      return r;
    }
    ADD_FAILURE() << "no raise";
    return sim::HostRaise(0, 0, "", nullptr);
  }

  bool EventLogHas(const std::string& line) const {
    for (const std::string& s : host.EventLog()) {
      if (s == line) return true;
    }
    return false;
  }
  static bool DebugHas(const std::string& text) {
    return plat::DebugPortText().find(text) != std::string::npos;
  }

  sim::Programmer prog;
  sim::Board& board;
  sim::SimHost& host;
  ApiPtr api;
};

// A page of x16 words in bus order (big-endian bytes).
inline std::vector<uint8_t> PageBytes(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> b(2 * words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    b[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    b[2 * i + 1] = static_cast<uint8_t>(words[i]);
  }
  return b;
}

// Forwards to the board and keeps the 16-bit writes to one address.
class WriteRecorder : public plat::RegBus {
 public:
  WriteRecorder(plat::RegBus* next, uint32_t watch) : next_(next), watch_(watch) {}
  uint16_t Read16(uint32_t a) override { return next_->Read16(a); }
  void Write16(uint32_t a, uint16_t v) override {
    if (a == watch_) writes.push_back(v);
    next_->Write16(a, v);
  }
  uint32_t Read32(uint32_t a) override { return next_->Read32(a); }
  void Write32(uint32_t a, uint32_t v) override { next_->Write32(a, v); }
  void ReadBlock32(uint32_t a, uint32_t* d, size_t n) override { next_->ReadBlock32(a, d, n); }
  void WriteBlock32(uint32_t a, const uint32_t* s, size_t n) override { next_->WriteBlock32(a, s, n); }
  std::vector<uint16_t> writes;

 private:
  plat::RegBus* next_;
  uint32_t watch_;
};

}  // namespace nandhw_test
