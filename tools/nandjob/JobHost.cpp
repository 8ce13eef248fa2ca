#include "tools/nandjob/JobHost.h"

namespace nandjob {

void JobHost::SettingsLoad(const std::vector<nandjob::Setting>& settings) {
  settings_.clear();
  for (const nandjob::Setting& s : settings) settings_[s.name] = s.value;
}

int JobHost::SFValueGet(const char* name, uint32_t* value) {
  if (!name) return 0;
  auto it = settings_.find(name);
  if (it == settings_.end() || !it->second.hasNumber) return 0;
  if (value) *value = it->second.number;
  return 1;
}

int JobHost::SFStringGet(const char* name, char** text) {
  if (!name) return 0;
  auto it = settings_.find(name);
  if (it == settings_.end()) return 0;
  if (text) *text = &it->second.text[0];
  return 1;
}

int JobHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                              uint32_t expected) {
  sim::SimHost::SocketFailReport(op, dutMask, address, expected);
  failPhases_.push_back(phase_);
  // Bits 7..4 name DUTs that did not finish (accelerated compares).
  const uint8_t duts = static_cast<uint8_t>((dutMask | (dutMask >> 4)) & 0x0F);
  for (int d = 0; d < kDuts; ++d)
    if (duts & (1u << d)) SocketStateSet(sim::kSocketOff, sim::SocketOfDut(d));
  return 1;
}

}  // namespace nandjob
