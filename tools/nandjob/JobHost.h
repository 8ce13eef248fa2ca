// The job runner's host: the simulated host with the operator's policies.
// Settings answer from the job's own table (every value as text, numbers
// decimal or 0x-hex as numbers). A socket that fails is reported, then
// switched off so that the job goes on with the remaining sockets, as the
// programmer does; every report is tagged with the job phase it came in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "tools/nandjob/JobOptions.h"

namespace nandjob {

class JobHost : public sim::SimHost {
 public:
  void SettingsLoad(const std::vector<nandjob::Setting>& settings);
  void PhaseSet(const std::string& phase) { phase_ = phase; }
  const std::vector<std::string>& FailPhases() const { return failPhases_; }

  int SFValueGet(const char* name, uint32_t* value) override;
  int SFStringGet(const char* name, char** text) override;
  int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                       uint32_t expected) override;

 private:
  std::map<std::string, SettingValue> settings_;
  std::string phase_;
  std::vector<std::string> failPhases_;
};

}  // namespace nandjob
