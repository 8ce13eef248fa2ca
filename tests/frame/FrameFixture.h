// Shared pieces of the frame tests: a controller-board bus that answers the
// memory controller's chip-select registers and the FPGA registers as plain
// storage, and small algorithm classes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/Cpu.h"
#include "platform/RegAccess.h"

namespace ft {

// Registers as storage; unknown addresses read 0.
class FakeBoardBus : public plat::RegBus {
 public:
  std::map<uint32_t, uint32_t> regs;
  uint16_t Read16(uint32_t a) override { return static_cast<uint16_t>(regs[a]); }
  void Write16(uint32_t a, uint16_t v) override { regs[a] = v; }
  uint32_t Read32(uint32_t a) override { return regs[a]; }
  void Write32(uint32_t a, uint32_t v) override { regs[a] = v; }

  uint32_t& MemCtl(uint32_t offset) { return regs[plat::ReadSpr638() + offset]; }
  // FPGA on chip select 3 (board type 1) with the given option register.
  void BoardType1(uint32_t or3) {
    MemCtl(kMemCtlBR3) = 0xFA400001u;
    MemCtl(kMemCtlOR3) = or3;
  }
  void BoardType2(uint32_t or0) {
    MemCtl(kMemCtlBR0) = 0xFA400001u;
    MemCtl(kMemCtlOR0) = or0;
  }
};

// Device records the test algorithms point at.
extern DEVPARMS g_parms;
extern DEVPINS g_pins[2];
extern DEVSECTORS g_sectors[4];

// The image-paging kind, living in the aligned arena like the module's
// algorithm object.
class ArenaAlg : public FlashAlg64 {
 public:
  static int s_dtors;
  ArenaAlg();
  ~ArenaAlg() override;
  AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override { return AlgorithmTypes::ALGO_TYPE_FLASH_PAGING; }
  static ArenaAlg* CreateObj();
  const BaseAddrPair& Pair(int i) const { return m_baseAddrPair[i]; }
  uint32_t CmpData() const { return m_cmpDataAddr; }
};

// A plain flash algorithm (kind 2), for FlashAlg's own defaults.
class PlainFlashAlg : public FlashAlg {
 public:
  static int s_dtors;
  explicit PlainFlashAlg(AlgorithmTypes::ALGO_TYPE_E kind = AlgorithmTypes::ALGO_TYPE_FLASH,
                         PROG_API_TYPE_E api = PROG_API_TYPE_FLASH)
      : FlashAlg(&g_parms, g_pins, g_sectors, kind, api) {}
  ~PlainFlashAlg() override { ++s_dtors; }
  ProgAPI* ProgApi() const { return m_progApi_p; }
};

// Controls the test factory: null for the creation-failure path.
extern bool g_algoCreateFails;

}  // namespace ft
