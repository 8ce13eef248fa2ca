// Contract of one simulated NAND device as the simulated FPGA drives it:
// one call per bus cycle. The board (sim/board) calls only this public face.
// The implementation lives beside this file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimClock.h"

namespace sim {

class NandDevice {
 public:
  explicit NandDevice(SimClock& clock);
  ~NandDevice();
  NandDevice(const NandDevice&) = delete;
  NandDevice& operator=(const NandDevice&) = delete;

  // --- Bus cycles (x16 bus; command and address bytes on I/O[7:0]) ---
  void CommandCycle(uint8_t cmd);
  void AddressCycle(uint8_t addr);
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
};

}  // namespace sim
