// Host time of the hardware-access object's main paths on the simulated
// board with four devices, with the virtual (board) time beside it:
// Initialize with both self tests per FPGA kind, and one standard-path page
// write and compare of 1,056 words on four sockets.
#include <benchmark/benchmark.h>

#include <vector>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "sim/board/Programmer.h"

namespace {

constexpr uint32_t kPageWords = sim::NandDevice::kPageWords;

PIN_NAME_E Pin(int p) {
  return static_cast<PIN_NAME_E>(p);
}

void BM_Initialize(benchmark::State& state) {
  sim::BoardConfig cfg;
  // The FPGA kind must be in the configuration before the board is built from it.
  cfg.fpgaVersion = static_cast<uint32_t>(state.range(0));
  sim::Programmer prog(cfg);
  LM_Phapi::LMRegisterAPI(&prog.Host());
  plat::DebugPortCapture(false);
  uint64_t virtualNs = 0;
  for (auto _ : state) {
    const uint64_t t0 = prog.Clock().NowNs();
    // A new object per iteration makes each Initialize start from scratch; creating and deleting
    // it is part of both times.
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    api->Initialize(&prog.Host(), false);
    NANDHardwareAPI::DeleteObj(api);
    virtualNs += prog.Clock().NowNs() - t0;
    // Comes after the clock reading, so it can add host time but nothing to virtual_ms.
    prog.Host().ClearRecords();
  }
  // Mean per iteration: 6,000,000 ns over 3 iterations shows as 2.0.
  state.counters["virtual_ms"] =
      benchmark::Counter(static_cast<double>(virtualNs) / 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Initialize)
    ->ArgName("fpga_version")
    ->Arg(sim::FpgaAccelerated(3))
    ->Arg(sim::FpgaAccelerated(6))
    ->Arg(sim::FpgaStreaming(2))
    ->Unit(benchmark::kMillisecond);

// One object set up as the algorithm does, devices powered.
struct Bench {
  Bench() {
    LM_Phapi::LMRegisterAPI(&prog.Host());
    plat::DebugPortCapture(false);
    api = NANDHardwareAPI::CreateObj();
    api->Initialize(&prog.Host(), false);
    api->InitPins(Pin(8), Pin(10), Pin(187), Pin(188), Pin(189));
    prog.PowerUp();
    api->PinSet(Pin(8), PIN_LEVEL_LOW);
    page.resize(2 * kPageWords);
    // The product is cut to 16 bits: word 1 is 0x0101, word 256 is 0x10100 and becomes 0x0100.
    for (uint32_t i = 0; i < kPageWords; ++i)
      plat::BusWordPut(page.data(), i, static_cast<uint16_t>(i * 0x0101));
    plat::RegWrite16(prog.Host().CompareMaskAddrGet(), 0);
  }
  // Members are destroyed after this body, so the object goes while the host it was initialized
  // with still exists.
  ~Bench() { NANDHardwareAPI::DeleteObj(api); }
  void Cmd(uint8_t c) {
    api->SetCLE(true);
    api->GangDataReg().Write(c);
    api->SetCLE(false);
  }
  void Address(uint32_t row) {
    // Five address cycles: two zero column bytes, then the row, low byte first. Row 0x12345 is
    // sent as 0, 0, 0x45, 0x23, 0x01.
    for (uint32_t a : {0u, 0u, row & 0xFF, (row >> 8) & 0xFF, (row >> 16) & 0xFF}) {
      api->SetALE(true);
      api->GangDataReg().Write(static_cast<uint16_t>(a));
      api->SetALE(false);
    }
  }
  const uint16_t* Words() const { return reinterpret_cast<const uint16_t*>(page.data()); }

  sim::Programmer prog;
  NANDHardwareAPI* api = nullptr;
  std::vector<uint8_t> page;
};

void BM_PageWriteStd(benchmark::State& state) {
  Bench b;
  uint32_t row = 0;
  uint64_t virtualNs = 0;
  for (auto _ : state) {
    const uint64_t t0 = b.prog.Clock().NowNs();
    // NAND page program sequence: 0x80, address, data, then 0x10 to start it.
    b.Cmd(0x80);
    b.Address(row);
    b.api->DataWriteBuff16(b.Words(), kPageWords);
    b.Cmd(0x10);
    virtualNs += b.prog.Clock().NowNs() - t0;
    // Moves the board clock past the program time so the next command does not meet a busy device;
    // host time still includes this call.
    b.prog.Clock().AdvanceNs(300000);  // program time, not counted
    row = (row + 1) % sim::NandDevice::kRows;
  }
  // Words on all four sockets: 1,056 * 4 = 4,224 per iteration.
  state.SetItemsProcessed(state.iterations() * kPageWords * 4);
  state.counters["virtual_us"] =
      benchmark::Counter(static_cast<double>(virtualNs) / 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PageWriteStd)->Unit(benchmark::kMicrosecond);

void BM_PageCompareStd(benchmark::State& state) {
  Bench b;
  const bool counting = state.range(0) != 0;
  uint64_t virtualNs = 0;
  uint32_t out[4];
  uint16_t mask = 0;
  for (auto _ : state) {
    b.Cmd(0x00);
    b.Address(0);
    b.Cmd(0x30);
    // The page must have reached the device's register before data is clocked out. Virtual time
    // starts after this, while host time covers the read command too.
    b.prog.Clock().AdvanceNs(100000);  // read time, not counted
    const uint64_t t0 = b.prog.Clock().NowNs();
    // The argument selects the overload with per-call results in out or the plain one; the masks
    // are merged only to keep the result in use.
    mask |= counting ? b.api->DataCompareBuff16(b.Words(), kPageWords, 4, out)
                     : b.api->DataCompareBuff16(b.Words(), kPageWords);
    virtualNs += b.prog.Clock().NowNs() - t0;
  }
  benchmark::DoNotOptimize(mask);
  state.SetItemsProcessed(state.iterations() * kPageWords * 4);
  state.counters["virtual_us"] =
      benchmark::Counter(static_cast<double>(virtualNs) / 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PageCompareStd)->ArgName("counting")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
