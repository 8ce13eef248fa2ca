// Fuzz target: nandjob's command line. The input is split at NUL bytes into
// arguments; they are parsed as nandjob parses them and a run command is
// turned into its job, without running it. Parse errors and UsageError are
// the only ways out.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/nandjob/JobCommandLine.h"
#include "tools/nandjob/JobOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"nandjob"};
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  nandjob::CommandLine cl;
  try {
    cl.app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::Error&) {
    return 0;
  }
  // A --settings path is not followed: the fuzzer would read any file it
  // happened to name. The settings parser has a target of its own.
  if (*cl.runCmd && cl.run.settingsFile.empty()) {
    try {
      nandjob::RunSpecBuild(cl.run, *cl.runCmd);
    } catch (const nandjob::UsageError&) {
    }
  }
  return 0;
}
