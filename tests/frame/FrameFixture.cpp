/*
 * Backs the frame tests with small device records, destructor counters and a factory. AlgoCreate
 * returns null when g_algoCreateFails is set and otherwise hands out an ArenaAlg built in the
 * aligned arena.
 */
#include "tests/frame/FrameFixture.h"

#include <new>

#include "platform/DebugPort.h"

namespace ft {

DEVPARMS g_parms = {1,   0x1234, 0, 0x2C, 0xBC, 16, 0,      0x1000, 4, 2, 180,
                    800, 170,    0, 100,  10,   0,  0x8000, 1,      0, 0, {}};
DEVPINS g_pins[2] = {{8, 1}, {0x1F, 0}};
DEVSECTORS g_sectors[4] = {{0, 0x3FF}, {0x400, 0x7FF}, {0x800, 0xBFF}, {0xC00, 0xFFF}};

int ArenaAlg::s_dtors = 0;
int PlainFlashAlg::s_dtors = 0;
bool g_algoCreateFails = false;

ArenaAlg::ArenaAlg() : FlashAlg64(&g_parms, g_pins, g_sectors) {
  m_algoType = static_cast<AlgorithmTypes::ALGO_TYPE_E>(AlgorithmTypes::ALGO_TYPE_FLASH_PAGING |
                                                        AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF);
}

ArenaAlg::~ArenaAlg() {
  ++s_dtors;
  plat::DebugPrintf("ArenaAlg: dtor\n");
}

ArenaAlg* ArenaAlg::CreateObj() {
  // Placement new leaves the memory with the arena, so the object must not go through a plain
  // delete.
  void* block = LM_Phapi::AlignedBufGet(sizeof(ArenaAlg));
  return block ? new (block) ArenaAlg : nullptr;
}

}  // namespace ft

// The test module's factory.
FlashAlg* AlgoCreate() {
  if (ft::g_algoCreateFails) return nullptr;
  return ft::ArenaAlg::CreateObj();
}
