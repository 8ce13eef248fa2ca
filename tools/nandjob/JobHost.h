// The job runner's host: the simulated host with the operator's policies.
// Settings answer from the job's own table (every value as text, numbers
// decimal or 0x-hex as numbers). A socket that fails is reported, then
// switched off so that the job goes on with the remaining sockets, as the
// programmer does; every report is tagged with the job phase it came in and
// with the event-log line the module posted for it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "tools/nandjob/JobOptions.h"

namespace nandjob {

// One setting the module asked for, in the order of its first lookup.
struct SettingLookup {
  std::string name;
  bool asNumber = false;  // asked through SFValueGet
  bool asText = false;    // asked through SFStringGet
  bool answered = false;  // the job had it (as a number where one was asked)
  std::string phase;      // of the first lookup
};

class JobHost : public sim::SimHost {
 public:
  void SettingsLoad(const std::vector<nandjob::Setting>& settings);
  void PhaseSet(const std::string& phase);
  const std::vector<std::string>& FailPhases() const { return failPhases_; }
  const std::vector<SettingLookup>& Lookups() const { return lookups_; }
  // The settings the module asked for as a number whose value is not one,
  // less those it also asked for as a text (a free text read as a number
  // too stays free text).
  std::vector<std::string> Malformed() const;
  // Per failure report: the event-log line the module posted just before it
  // (since the last block poll, report or phase start), or empty.
  const std::vector<std::string>& FailReasons() const { return failReasons_; }
  // Called on every event check (the module polls once per block or so).
  void TickSet(std::function<void()> tick) { tick_ = std::move(tick); }
  // The phase in which the host first answered "stop", or empty.
  const std::string& StoppedIn() const { return stoppedIn_; }

  int SFValueGet(const char* name, uint32_t* value) override;
  int SFStringGet(const char* name, char** text) override;
  int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                       uint32_t expected) override;
  int SysEvtChk() override;
  void EvtLogWrite(const char* text) override;

 private:
  SettingLookup& Looked(const char* name);

  std::map<std::string, SettingValue> settings_;
  std::vector<SettingLookup> lookups_;
  std::vector<std::string> notNumbers_;
  std::string phase_;
  std::vector<std::string> failPhases_;
  std::vector<std::string> failReasons_;
  std::string freshLine_;  // the last line posted since the last poll, report or phase start
  std::function<void()> tick_;
  std::string stoppedIn_;
};

}  // namespace nandjob
