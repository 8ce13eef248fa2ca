// The command line of nandjob: its subcommands and options bound to
// plain argument records, and the run arguments turned into a JobSpec. Kept
// apart from main so that the whole command line can be parsed (and
// fuzzed) without running a job.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/nandjob/JobOptions.h"

namespace nandjob {

struct RunArgs {
  std::string image, settingsFile, ops = "id,erase,blank,program,verify", fpga = "accel", sockets = "0xF";
  std::vector<std::string> sets, bad, faults;
  uint32_t sliceBlocks = 16;
  uint32_t workSpace = kDefaultWorkSpaceBytes;
  std::string otp;
  uint32_t randomBad = 0, seed = 1;
  std::string state, readOut, report;
  bool quiet = false;
};

struct DumpArgs {
  std::string state, out, blocks;
  int dut = -1;
};

struct SettingsArgs {
  std::string scheme, settingsFile;
  std::vector<std::string> sets;
};

struct CommandLine {
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App app{"nandjob: run jobs on the simulated four-socket NAND programmer"};
  RunArgs run;
  DumpArgs dump;
  SettingsArgs settings;
  CLI::App* runCmd = nullptr;
  CLI::App* dumpCmd = nullptr;
  CLI::App* schemesCmd = nullptr;
  CLI::App* settingsCmd = nullptr;
};

// The run arguments as a job (reads the settings file; UsageError on any
// problem). cmd is the parsed run subcommand.
JobSpec RunSpecBuild(const RunArgs& a, const CLI::App& cmd);

}  // namespace nandjob
