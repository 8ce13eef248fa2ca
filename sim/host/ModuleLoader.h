// The load module's start code and the host side of the handshake. The
// static initialisers ran when the program was loaded; loading creates the
// algorithm process unstarted and starts it (once per program: a load module
// hands out at most one object). The handshake sends signal 3 with the host
// interface in word 1 and waits for the answer carrying the algorithm
// object; destroy sends signal 4 and waits for its answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/FlashAlg.h"
#include "frame/ProgAPI.h"
#include "platform/Kernel.h"

namespace sim {

class ModuleLoader {
 public:
  // Real-time limit on every wait for an answer.
  static constexpr kern::OSTIME kAnswerTimeoutMs = 5000;

  // Creates and starts the algorithm process on first use; later calls
  // answer the same process.
  static kern::PROCESS Load();
  static kern::PROCESS AlgProcess();

  // Signal 3 with the host, then the answer's word 1: the algorithm's
  // handle. Null when no answer came in time.
  static FlashAlg* Handshake(FlashProgAPI* host);
  // Signal 4 and its answer; false when none came in time.
  static bool Destroy();

  // Raw exchange for tests: send a signal of the given number and size with
  // word 1, and wait for an answer of one number (null on time-out; the
  // caller frees it).
  static void Send(kern::SIGSELECT sigNo, void* word1, size_t size = 8);
  static kern::Signal* WaitAnswer(kern::SIGSELECT sigNo, kern::OSTIME timeoutMs = kAnswerTimeoutMs);
};

}  // namespace sim
