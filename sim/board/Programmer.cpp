/*
 * Links host and board for the object's lifetime and sets the powered-up pin state; the destructor
 * uninstalls the board before clearing the host's pointer to it.
 */
#include "sim/board/Programmer.h"

namespace sim {

Programmer::Programmer(const BoardConfig& cfg) : board_(cfg) {
  host_.SetBoard(&board_);
  board_.Install();
}

Programmer::~Programmer() {
  board_.Uninstall();
  host_.SetBoard(nullptr);
}

void Programmer::PowerUp() {
  host_.Supply1Set(180, 0);
  host_.Supply2Set(800, 0);
  host_.Supply3Set(170, 1);
  host_.PinSet(static_cast<PIN_NAME_E>(board::kPinWriteProtect), PIN_LEVEL_HIGH, 0, 0);
  host_.PinSet(static_cast<PIN_NAME_E>(board::kPinChipEnable), PIN_LEVEL_LOW, 0, 0);
  host_.PinDriversEnable(1);
}

}  // namespace sim
