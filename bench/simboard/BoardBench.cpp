// Cost of the board's hot paths in host time: one gang write, one gang read
// (compare included), and a state-machine page program on four sockets.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/RegAccess.h"
#include "sim/board/Board.h"

namespace {

using namespace sim::board;

constexpr uint32_t kWords = sim::NandDevice::kPageWords;

struct Rig {
  sim::Board board;
  Rig() {
    board.Install();
    board.PinSet(kPinChipEnable, 0);
    board.PinSet(kPinWriteProtect, 1);
  }
  void Cmd(uint8_t c) {
    const uint32_t cle = 1u << (189 - 160);
    plat::RegWrite32(Addr(kOffControl), cle);
    plat::RegWrite16(Addr(kOffGangWindow), c);
    plat::RegWrite32(Addr(kOffControl), 0);
  }
};

// Data-in cycles of a page program on four DUTs, one gang write each.
void BM_GangWrite(benchmark::State& state) {
  Rig rig;
  rig.Cmd(0x80);
  uint16_t v = 0;
  for (auto _ : state) plat::RegWrite16(Addr(kOffGangWindow), v++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GangWrite);

// Data-out cycles of a page read on four DUTs with the compare.
void BM_GangRead(benchmark::State& state) {
  Rig rig;
  rig.Cmd(0x00);
  rig.Cmd(0x30);
  rig.board.Clock().AdvanceNs(1000000);
  rig.Cmd(0x00);
  plat::RegWrite16(Addr(kOffCompareData), 0xFFFF);
  uint16_t acc = 0;
  for (auto _ : state) acc = static_cast<uint16_t>(acc | plat::RegRead16(Addr(kOffGangWindow)));
  benchmark::DoNotOptimize(acc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GangRead);

// One page through the state machine on four sockets: copy into page RAM,
// address set, start, poll the result (virtual tPROG passes in the polls).
void BM_SmPageProgram(benchmark::State& state) {
  Rig rig;
  plat::RegWrite32(Addr(kOffSmConfig), 5 | kCfgTwoByteRead | kCfgWidth16);
  std::vector<uint32_t> page(kWords / 2, 0x12345678u);
  uint32_t row = 0;
  for (auto _ : state) {
    const int k = static_cast<int>(row & 1);
    uint32_t addr[5] = {0, 0, (row & 0xFF) * 0x01010101u, ((row >> 8) & 0xFF) * 0x01010101u,
                        ((row >> 16) & 0xFF) * 0x01010101u};
    plat::RegWriteBlock32(Addr(kOffAddrRam) + 0x20u * static_cast<uint32_t>(k), addr, 5);
    plat::RegWriteBlock32(Addr(k ? kOffPageRam3 : kOffPageRam1), page.data(), page.size());
    plat::RegWrite32(Addr(kOffSmTransfer), kWords | (k ? kXferSecond | (0x1000u << 16) : 0u));
    plat::RegWrite32(Addr(kOffSmControl), kSmStartProgram);
    while (plat::RegRead32(Addr(kOffSmControl)) & 0xFF) {
    }
    row = (row + 1) % sim::NandDevice::kRows;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmPageProgram);

}  // namespace
