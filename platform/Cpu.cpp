#include "platform/Cpu.h"

namespace plat {
namespace {
int g_intDepth = 0;
SpinHook g_spinHook = nullptr;
void* g_spinCtx = nullptr;
}  // namespace

uint32_t IntMaskSave() {
  return static_cast<uint32_t>(g_intDepth++);
}
void IntMaskRestore(uint32_t saved) {
  g_intDepth = static_cast<int>(saved);
}
int IntMaskDepth() {
  return g_intDepth;
}

void CpuSpin(uint32_t passes) {
  if (g_spinHook) g_spinHook(g_spinCtx, uint64_t{passes} * kSpinPassNs);
}

void CpuSpinHookInstall(SpinHook hook, void* ctx) {
  g_spinHook = hook;
  g_spinCtx = ctx;
}

}  // namespace plat
