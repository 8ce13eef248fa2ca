// Fuzz target: the state loader. The input is split at its first NUL byte
// into the manifest and DUT 0's device file; the directory either loads or
// is refused with UsageError.
#include <cstdint>
#include <cstring>

#include "sim/nand/NandDevice.h"
#include "tests/fuzz/FuzzFiles.h"
#include "tools/nandjob/JobOptions.h"
#include "tools/nandjob/StateDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t manifestBytes = nul != nullptr ? static_cast<size_t>(nul - data) : size;
  fuzz::WriteFile("nandjob-state.json", data, manifestBytes);
  const size_t rest = nul != nullptr ? size - manifestBytes - 1 : 0;
  fuzz::WriteFile("dut0.nand", nul != nullptr ? nul + 1 : data, rest);
  nandjob::StateDir state(fuzz::ScratchDir());
  try {
    if (state.Exists()) {
      sim::SimClock clock;
      sim::NandDevice dev(clock);
      state.Load(0, dev);
    }
  } catch (const nandjob::UsageError&) {
  }
  return 0;
}
