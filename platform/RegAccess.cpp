#include "platform/RegAccess.h"

namespace plat {
namespace {

class FloatingBus final : public RegBus {
 public:
  uint16_t Read16(uint32_t) override { return 0xFFFF; }
  void Write16(uint32_t, uint16_t) override {}
  uint32_t Read32(uint32_t) override { return 0xFFFFFFFFu; }
  void Write32(uint32_t, uint32_t) override {}
};

FloatingBus g_floating;

}  // namespace

RegBus& NullRegBus() {
  return g_floating;
}

RegBus* g_regBus = &g_floating;

RegBus* RegBusInstall(RegBus* bus) {
  RegBus* prev = g_regBus;
  g_regBus = bus ? bus : &g_floating;
  return prev == &g_floating ? nullptr : prev;
}

}  // namespace plat
