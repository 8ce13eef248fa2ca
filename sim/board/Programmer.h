// A simulated programmer ready to run the module: one host and one board
// wired together, the board installed as the bus backend and CPU spin clock.
// Only one Programmer may exist at a time (the bus backend is global).
#pragma once

#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace sim {

class Programmer {
 public:
  explicit Programmer(const BoardConfig& cfg = BoardConfig());
  ~Programmer();
  Programmer(const Programmer&) = delete;
  Programmer& operator=(const Programmer&) = delete;

  SimHost& Host() { return host_; }
  sim::Board& Board() { return board_; }
  NandDevice& Device(int dut) { return board_.Device(dut); }
  SimClock& Clock() { return board_.Clock(); }

  // Supplies on, write protect released, chip enable low, pin drivers on: the
  // state the module's power-up leaves, for tests that drive cycles directly.
  void PowerUp();

 private:
  sim::Board board_;
  SimHost host_;
};

}  // namespace sim
