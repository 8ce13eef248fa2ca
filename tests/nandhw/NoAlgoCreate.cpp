// The device factory the frame's start code calls; these tests never start
// the load module, so there is no algorithm to build.
#include "frame/lm_alg.h"

FlashAlg* AlgoCreate() {
  return nullptr;
}
