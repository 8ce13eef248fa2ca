// What the runner tells the user about the job's settings: those the
// module never read (a misspelt name is the usual cause), those it read as
// a number that are not one, and the settings a scheme reads, found by
// running initialisation and power-up on the simulator.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/nandjob/JobOptions.h"
#include "tools/nandjob/JobRunner.h"

namespace nandjob {

struct UnreadSetting {
  std::string name;
  std::string where;
  std::string didYouMean;  // a name the module did ask for, or empty
};

// The user's settings the module did not ask for during the job.
std::vector<UnreadSetting> UnreadSettings(const JobSpec& spec, const JobResult& res);
// One line per unread setting, for the warning output.
std::string UnreadLine(const UnreadSetting& u);

// The usage message for the first setting the module read as a number
// whose value is not one ("FILE:LINE: setting 'NAME': ..."); empty if none.
std::string MalformedSettingMessage(const JobSpec& spec, const JobResult& res);

// `nandjob settings`: runs initialisation and power-up with the scheme and
// the given settings, and lists what the module read and the value a job
// would use. A mandatory setting that is missing gets a stand-in value so
// that the settings read after it are found too. Returns the exit status.
int ListSchemeSettings(uint32_t scheme, const std::vector<Setting>& given, std::ostream& out);

}  // namespace nandjob
