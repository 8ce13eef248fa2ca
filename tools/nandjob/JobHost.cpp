#include "tools/nandjob/JobHost.h"

#include <algorithm>
#include <cctype>

namespace nandjob {

namespace {

// Whether a log line names a socket ("Skt4", "DUT 2", "skt 1"): the lines a
// scheme posts for a socket it refuses do, the module's progress notes do not.
bool NamesSocket(const std::string& line) {
  for (size_t i = 0; i + 3 < line.size(); ++i) {
    std::string w = line.substr(i, 3);
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w != "skt" && w != "dut") continue;
    size_t j = i + 3;
    if (j < line.size() && line[j] == ' ') ++j;
    if (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) return true;
  }
  return false;
}

}  // namespace

void JobHost::SettingsLoad(const std::vector<nandjob::Setting>& settings) {
  settings_.clear();
  lookups_.clear();
  notNumbers_.clear();
  for (const nandjob::Setting& s : settings) settings_[s.name] = s.value;
}

SettingLookup& JobHost::Looked(const char* name) {
  for (SettingLookup& l : lookups_)
    if (l.name == name) return l;
  lookups_.push_back(SettingLookup{name, false, false, false, phase_});
  return lookups_.back();
}

void JobHost::PhaseSet(const std::string& phase) {
  phase_ = phase;
  freshLine_.clear();
}

int JobHost::SFValueGet(const char* name, uint32_t* value) {
  if (!name) return 0;
  SettingLookup& l = Looked(name);
  l.asNumber = true;
  auto it = settings_.find(name);
  if (it == settings_.end()) return 0;
  if (!it->second.hasNumber) {
    // Answered as absent, and the runner refuses the job for it.
    if (std::find(notNumbers_.begin(), notNumbers_.end(), l.name) == notNumbers_.end())
      notNumbers_.push_back(l.name);
    return 0;
  }
  l.answered = true;
  if (value) *value = it->second.number;
  return 1;
}

std::vector<std::string> JobHost::Malformed() const {
  std::vector<std::string> out;
  for (const std::string& n : notNumbers_) {
    const auto l =
        std::find_if(lookups_.begin(), lookups_.end(), [&](const SettingLookup& k) { return k.name == n; });
    if (l == lookups_.end() || !l->asText) out.push_back(n);
  }
  return out;
}

int JobHost::SFStringGet(const char* name, char** text) {
  if (!name) return 0;
  SettingLookup& l = Looked(name);
  l.asText = true;
  auto it = settings_.find(name);
  if (it == settings_.end()) return 0;
  l.answered = true;
  if (text) *text = &it->second.text[0];
  return 1;
}

int JobHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                              uint32_t expected) {
  sim::SimHost::SocketFailReport(op, dutMask, address, expected);
  failPhases_.push_back(phase_);
  // A scheme that refuses a socket posts its reason, then reports it.
  failReasons_.push_back(freshLine_);
  freshLine_.clear();
  // Bits 7..4 name DUTs that did not finish (accelerated compares).
  const uint8_t duts = static_cast<uint8_t>((dutMask | (dutMask >> 4)) & 0x0F);
  for (int d = 0; d < kDuts; ++d)
    if (duts & (1u << d)) SocketStateSet(sim::kSocketOff, sim::SocketOfDut(d));
  return 1;
}

int JobHost::SysEvtChk() {
  const int stop = sim::SimHost::SysEvtChk();
  if (stop && stoppedIn_.empty()) stoppedIn_ = phase_;
  freshLine_.clear();
  if (tick_) tick_();
  return stop;
}

void JobHost::EvtLogWrite(const char* text) {
  sim::SimHost::EvtLogWrite(text);
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  while (!line.empty() && line.front() == '\n') line.erase(0, 1);
  // The bad-block list is a report of its own, not a reason.
  if (line.find(" bad blocks= ") != std::string::npos || !NamesSocket(line)) return;
  freshLine_ = line;
}

}  // namespace nandjob
