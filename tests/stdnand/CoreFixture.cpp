/*
 * Turns a list of socket descriptions into a configured simulated programmer and takes the module
 * through handshake and destroy. The constructor sets up the devices and the scheme setting first,
 * so Handshake meets a finished setup. Handshake stores the handle and the algorithm pointer
 * derived from it, and Destroy clears both.
 */
#include "tests/stdnand/CoreFixture.h"

#include "sim/host/ModuleLoader.h"
#include "sim/nand/NandDevice.h"

namespace core {

uint32_t AcceleratedFpga() {
  return sim::FpgaAccelerated(6);
}

Rig::Rig(uint32_t fpgaVersion, const std::vector<Socket>& sockets) {
  sim::BoardConfig cfg;
  cfg.fpgaVersion = fpgaVersion;
  prog_ = std::make_unique<sim::Programmer>(cfg);
  // Entries past the fourth are ignored; devices without an entry keep their own configuration.
  for (size_t d = 0; d < sockets.size() && d < 4; ++d) {
    const Socket& s = sockets[d];
    sim::NandConfig nc = prog_->Device(static_cast<int>(d)).Config();
    nc.factory_bad = s.factoryBad;
    if (!s.id.empty()) nc.id = s.id;
    nc.faults.absent = s.absent;
    if (s.stuckBusy) {
      nc.faults.stuck_busy = sim::NandFaults::StuckOp::kAny;
      nc.faults.stuck_after = 0;
    }
    prog_->Device(static_cast<int>(d)).Configure(nc);
  }
  // A scheme must be named; tests that want another set their own.
  Host().SettingSet("Bad block handling type", 0);
}

// A test that already called Destroy leaves handle_ null, so the module is not destroyed twice.
Rig::~Rig() {
  if (handle_) Destroy();
}

StdNand* Rig::Handshake() {
  handle_ = sim::ModuleLoader::Handshake(&Host());
  alg_ = handle_ ? static_cast<StdNand*>(FlashAlg64::FromHandle(handle_)) : nullptr;
  return alg_;
}

bool Rig::Destroy() {
  const bool ok = sim::ModuleLoader::Destroy();
  handle_ = nullptr;
  alg_ = nullptr;
  return ok;
}

size_t Rig::LogCount(const std::string& text) const {
  size_t n = 0;
  for (const std::string& line : prog_->Host().EventLog())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace core
