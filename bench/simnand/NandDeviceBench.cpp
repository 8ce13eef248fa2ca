// Cost of the simulated NAND device on this machine: one bus cycle of each
// kind, and whole-page program and read sequences with on-chip ECC off and on.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/nand/NandDevice.h"

namespace {

using sim::NandDevice;

// Sends five address cycles: two zero column bytes, so transfers start at word 0, then the row
// with its low byte first. Row 300 (0x12C) goes out as 0x2C, 0x01, 0x00.
void Address(NandDevice& dev, uint32_t row) {
  dev.AddressCycle(0);
  dev.AddressCycle(0);
  dev.AddressCycle(static_cast<uint8_t>(row));
  dev.AddressCycle(static_cast<uint8_t>(row >> 8));
  dev.AddressCycle(static_cast<uint8_t>(row >> 16));
}

// Switches on-chip ECC through the set-features command: feature address 90h, then four parameter
// words, of which only the first carries the enable bit 0x08. The clock is moved by hand to the
// end of the busy time, so the next command finds the device ready.
void SetEcc(sim::SimClock& clock, NandDevice& dev, bool on) {
  dev.CommandCycle(0xEF);
  dev.AddressCycle(0x90);
  for (uint16_t p : {uint16_t(on ? 0x08 : 0x00), uint16_t(0), uint16_t(0), uint16_t(0)}) dev.DataIn(p);
  clock.AdvanceTo(dev.BusyUntilNs());
}

void BM_DataOutCycle(benchmark::State& state) {
  sim::SimClock clock;
  NandDevice dev(clock);
  uint32_t n = 0;
  for (auto _ : state) {
    // Reloads the page once its words are used up. The load is inside the timed loop, so each
    // iteration also carries 1/kPageWords of its cost.
    if (n == 0) {
      dev.CommandCycle(0x00);
      Address(dev, 0);
      dev.CommandCycle(0x30);
      clock.AdvanceTo(dev.BusyUntilNs());
      // A bare 00h, with no address after it, selects data output once the array read has
      // finished.
      dev.CommandCycle(0x00);
      n = NandDevice::kPageWords;
    }
    benchmark::DoNotOptimize(dev.DataOut());
    --n;
  }
}
BENCHMARK(BM_DataOutCycle);

void BM_DataInCycle(benchmark::State& state) {
  sim::SimClock clock;
  NandDevice dev(clock);
  uint32_t n = 0;
  uint16_t w = 0;
  for (auto _ : state) {
    // Restarts the page load before the word count can pass the page end. No 10h follows, so the
    // program operation is never started.
    if (n == 0) {
      dev.CommandCycle(0x80);
      Address(dev, 0);
      n = NandDevice::kPageWords;
    }
    dev.DataIn(w++);
    --n;
  }
}
BENCHMARK(BM_DataInCycle);

void BM_StatusPoll(benchmark::State& state) {
  sim::SimClock clock;
  NandDevice dev(clock);
  dev.CommandCycle(0x70);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dev.DataOut());
    // Simulated time advances only when told to; this call is part of the measured cost.
    clock.AdvanceNs(1000);
  }
}
BENCHMARK(BM_StatusPoll);

void BM_CommandCycle(benchmark::State& state) {
  sim::SimClock clock;
  NandDevice dev(clock);
  for (auto _ : state) dev.CommandCycle(0x70);
}
BENCHMARK(BM_CommandCycle);

// Whole page program: 80h, 5 address cycles, 1,056 data cycles, 10h, wait.
void BM_PageProgram(benchmark::State& state) {
  sim::SimClock clock;
  NandDevice dev(clock);
  SetEcc(clock, dev, state.range(0) != 0);
  std::vector<uint16_t> data(NandDevice::kPageWords);
  // The odd multiplier makes all words of the page differ modulo 65536: 0, 40503, 15470 and so on.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint16_t>(i * 40503u);
  uint32_t row = 0;
  for (auto _ : state) {
    dev.CommandCycle(0x80);
    Address(dev, row);
    for (uint16_t w : data) dev.DataIn(w);
    dev.CommandCycle(0x10);
    clock.AdvanceTo(dev.BusyUntilNs());
    row = (row + 1) % NandDevice::kRows;
    if (row % NandDevice::kPagesPerBlock == 0) {
      // The erase is kept out of the measured time.
      state.PauseTiming();
      dev.CommandCycle(0x60);
      // An erase takes row cycles only. Since row has already advanced, at 128 this sends row 64,
      // the first page of the block just filled.
      for (int i = 0; i < 3; ++i) dev.AddressCycle(static_cast<uint8_t>((row - 64) >> (8 * i)));
      dev.CommandCycle(0xD0);
      clock.AdvanceTo(dev.BusyUntilNs());
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageProgram)->Arg(0)->Arg(1);

// Whole page read: 00h, 5 address cycles, 30h, wait, 00h, 1,056 data cycles.
void BM_PageRead(benchmark::State& state) {
  sim::SimClock clock;
  NandDevice dev(clock);
  const bool ecc = state.range(0) != 0;
  std::vector<uint16_t> data(NandDevice::kPageWords);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint16_t>(i * 40503u);
  // Pages are stored with the same ECC setting that the reads will use.
  for (uint32_t p = 0; p < 64; ++p) dev.ProgramPageDirect(0, p, data.data(), ecc);
  SetEcc(clock, dev, ecc);
  uint32_t row = 0;
  for (auto _ : state) {
    dev.CommandCycle(0x00);
    Address(dev, row);
    dev.CommandCycle(0x30);
    clock.AdvanceTo(dev.BusyUntilNs());
    dev.CommandCycle(0x00);
    uint16_t acc = 0;
    for (uint32_t i = 0; i < NandDevice::kPageWords; ++i) acc ^= dev.DataOut();
    benchmark::DoNotOptimize(acc);
    // Stays within the 64 pages filled above.
    row = (row + 1) % 64;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageRead)->Arg(0)->Arg(1);

}  // namespace
