// A scratch directory in which whole jobs of a scheme run through the built
// nandjob, saving their devices in "state" and their report in
// "report.json".
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace scheme_jobs {

using Settings = std::vector<std::pair<std::string, std::string>>;

class SchemeJobDir : public nandjob_test::NandJob {
 protected:
  // A settings file naming the scheme and the settings, one per line.
  std::string SettingsFile(unsigned scheme, const Settings& settings) const {
    std::ostringstream s;
    s << "Bad block handling type = " << scheme << "\n";
    for (const auto& kv : settings) s << kv.first << " = " << kv.second << "\n";
    return Write("job.settings", s.str());
  }

  // nandjob with args; standard output and error, in the order written, in out.
  int Run(const std::vector<std::string>& args, std::string* out) const {
    const nandjob_test::Outcome o = NandJob::Run(args, 0, true);
    *out = o.out;
    return o.status;
  }

  // Blocks [first, last] of one socket's saved device.
  std::string Dump(int dut, size_t first, size_t last) const {
    return NandJob::Dump(State(), dut, first, last);
  }

  std::string State() const { return Path("state").string(); }
  std::string Report() const { return Path("report.json").string(); }
};

}  // namespace scheme_jobs
