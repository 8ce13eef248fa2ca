// What the simulated host forwards to the simulated board: register
// addresses, socket state, pins and supplies, the clock, and the image
// stream. The host works without a board too (fixed addresses, its own
// clock); the board implements this to make those calls take effect.
#pragma once

#include <cstdint>

#include "sim/SimClock.h"

namespace sim {

// Sockets are numbered 1..4 from the other end of the DUTs 0..3: socket s
// holds DUT 4 - s. The map is its own inverse.
constexpr int SocketOfDut(int dut) {
  return 4 - dut;
}
constexpr int DutOfSocket(int socket) {
  return 4 - socket;
}
// Socket states of SocketStateSet.
constexpr int kSocketOn = 1;
constexpr int kSocketOff = 4;

class BoardLink {
 public:
  virtual ~BoardLink() = default;

  virtual SimClock& Clock() = 0;

  // Register addresses the host hands out.
  virtual uint32_t HWRegAddr(int selector) = 0;
  virtual uint32_t DevBaseAddr() = 0;
  virtual uint32_t GangSktBaseAddr() = 0;
  virtual uint32_t SingleSktBaseAddr() = 0;
  virtual uint32_t CompareDataAddr() = 0;
  virtual uint32_t CompareMaskAddr() = 0;

  // Socket state: kSocketOff / kSocketOn, socket 1..4 (SocketOfDut).
  virtual void SocketStateSet(int state, int socket) = 0;
  virtual int SocketStateGet(int socket) = 0;

  // Pins and supplies as the host drives them.
  virtual void PinSet(int pin, int level) = 0;
  virtual void PinModeSet(int pin, int mode, int idleLevel) = 0;
  virtual void PinGroupSet(int group, int pinWE, int pinRE, int pinALE, int pinCLE) = 0;
  virtual void SupplySet(int supply, uint16_t level) = 0;
  virtual void PinDriversEnable(bool on) = 0;

  // The job's image as the streaming engine reads it (the host owns it).
  virtual void ImageAttach(const uint8_t* data, uint64_t size) = 0;
  // The image area the stream covers: past the image it reads FFh.
  virtual void ImageAreaSet(uint64_t /*bytes*/) {}
  virtual int ImageStreamCtrl(int op, uint64_t* status, uint64_t* position, uint64_t* extra) = 0;
};

}  // namespace sim
