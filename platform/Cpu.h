// Processor services: the external-interrupt mask and the module's own
// busy-wait spin loops.
#pragma once

#include <cstdint>

namespace plat {

// Clear the external-interrupt enable and return the previous state; restore
// it afterwards. Nothing interrupts the module here, so these only record.
uint32_t IntMaskSave();
void IntMaskRestore(uint32_t saved);
// Nesting depth of masked sections (for tests).
int IntMaskDepth();

// A spin loop of `passes` empty passes. On the target this burns CPU time;
// here it advances the simulated clock by the loop's estimated CPU time
// through the installed hook (no host CPU is burnt).
void CpuSpin(uint32_t passes);

// Nanoseconds one empty pass takes on the target's processor.
constexpr uint32_t kSpinPassNs = 20;

// Special-purpose register 638 (the memory controller's internal memory map
// base). The simulated board maps its memory controller registers there.
constexpr uint32_t kSimImmrBase = 0xFF000000u;
inline uint32_t ReadSpr638() {
  return kSimImmrBase;
}

// Where spin time goes: the simulated board installs its clock here.
using SpinHook = void (*)(void* ctx, uint64_t ns);
void CpuSpinHookInstall(SpinHook hook, void* ctx);

}  // namespace plat
