// nandjob: runs jobs on the simulated four-socket programmer.
//
//   nandjob run [options]      run a job (default: the built-in program job)
//   nandjob dump --state DIR --dut D [--out FILE] [--blocks FIRST-LAST]
//   nandjob schemes            the registered bad-block schemes
//   nandjob settings SCHEME    the settings a scheme reads
//
// Exit status: 0 the job passed, 1 an operation or a socket failed or an
// error was raised, 2 bad usage or unreadable input (nothing was written to
// the device state then).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "badblock/BadBlockMgr.h"
#include "platform/DebugPort.h"
#include "sim/nand/NandDevice.h"
#include "tools/nandjob/FileGuard.h"
#include "tools/nandjob/JobCommandLine.h"
#include "tools/nandjob/JobOptions.h"
#include "tools/nandjob/JobReport.h"
#include "tools/nandjob/JobRunner.h"
#include "tools/nandjob/JobSettings.h"
#include "tools/nandjob/StateDir.h"
#include "tools/nandjob/StateLock.h"

namespace {

using namespace nandjob;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Opens an output file before the job, so that an unwritable path is a
// usage error and not a lost result.
std::unique_ptr<std::ofstream> OpenOutput(const std::string& path, const char* option) {
  if (path.empty()) return nullptr;
  auto f = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*f) throw UsageError(std::string(option) + ": cannot write " + path);
  return f;
}

// Refuses an output path that cannot be written, without truncating what
// is there and without leaving a new empty file behind.
void ProbeOutput(const std::string& path, const char* option) {
  if (path.empty()) return;
  std::error_code ec;
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  if (!std::ofstream(path, std::ios::binary | std::ios::app))
    throw UsageError(std::string(option) + ": cannot write " + path);
  if (!existed) std::filesystem::remove(path, ec);
}

int Run(const RunArgs& a, CLI::App& cmd) {
  const JobSpec spec = RunSpecBuild(a, cmd);
  const PreparedJob job = PrepareJob(spec);
  // Outputs are checked against the inputs and the state before any is
  // opened; the state directory is then held for the whole job.
  // One read-out per socket read: the --read-out name with its %d filled in.
  std::vector<std::string> readOuts;
  for (int d = 0; d < kDuts && !spec.readOut.empty(); ++d) {
    const std::string p = ReadOutPath(spec.readOut, d);
    if (((spec.sockets >> d) & 1u) && std::find(readOuts.begin(), readOuts.end(), p) == readOuts.end())
      readOuts.push_back(p);
  }
  std::vector<NamedPath> outputs = {{"--report", spec.reportPath}};
  for (const std::string& p : readOuts) outputs.push_back({"--read-out", p});
  OutputsCheck(outputs, {{"--image", spec.imagePath}, {"--settings", a.settingsFile}}, spec.stateDir);
  // The outputs are written after the job; a path that cannot be written
  // is refused now, before the state directory is created or locked.
  ProbeOutput(spec.reportPath, "--report");
  for (const std::string& p : readOuts) ProbeOutput(p, "--read-out");
  ReadOutPaths(spec);
  std::optional<StateLock> lock;
  if (!spec.stateDir.empty()) lock.emplace(StateLock::ForJob(spec.stateDir));
  auto reportFile = OpenOutput(spec.reportPath, "--report");
  // Progress on stderr: redrawn on a terminal, a line per tenth otherwise.
  const JobProgress::Mode progress = spec.quiet                   ? JobProgress::Mode::Off
                                     : isatty(STDERR_FILENO) != 0 ? JobProgress::Mode::Terminal
                                                                  : JobProgress::Mode::Lines;
  if (!spec.quiet) PrintHeader(std::cout, job);
  const JobResult res = RunJob(job, progress);
  // A number setting that is not a number: bad input, nothing was saved.
  if (!res.malformedSettings.empty()) throw UsageError(MalformedSettingMessage(job.spec, res));
  if (!spec.quiet) {
    for (const UnreadSetting& u : UnreadSettings(job.spec, res))
      std::cerr << "nandjob: warning: " << UnreadLine(u) << "\n";
  }

  // A job whose report is lost has failed, whatever it did.
  bool reportLost = false;
  if (reportFile) {
    errno = 0;
    *reportFile << ReportJson(job, res).dump(2) << "\n";
    reportFile->close();
    if (!*reportFile) {
      std::cerr << "nandjob: cannot write report " << spec.reportPath << ": "
                << (errno != 0 ? std::strerror(errno) : "write error") << "\n";
      reportLost = true;
    }
  }
  if (!spec.quiet) PrintSummary(std::cout, job, res);
  // The summary carries the warnings; a quiet job still shows them.
  if (spec.quiet) PrintWarnings(std::cerr, res);
  if (res.exitStatus != 0) {
    // Sockets, not reports: a socket may be reported more than once.
    std::cerr << "nandjob: job failed: " << FailedSocketCount(res) << " socket(s) failed, "
              << res.raises.size() << " error(s) raised";
    if (!res.stoppedIn.empty()) {
      std::cerr << "; stopped by the host in " << res.stoppedIn;
      if (res.stoppedOfBlocks)
        std::cerr << " after " << res.stoppedAtBlock << " of " << res.stoppedOfBlocks << " blocks";
    }
    std::cerr << "\n";
    PrintErrors(std::cerr, res);
  }
  return res.exitStatus != 0 ? res.exitStatus : (reportLost ? kExitFailed : 0);
}

int Dump(const DumpArgs& a) {
  StateDir state(a.state);
  OutputsCheck({{"--out", a.out}}, {}, a.state);
  const StateLock lock = StateLock::ForRead(a.state);
  if (!state.Exists()) throw UsageError("state directory " + a.state + " holds no device state");
  uint32_t first = 0, last = sim::NandDevice::kBlocks - 1;
  if (!a.blocks.empty()) {
    const size_t dash = a.blocks.find('-');
    const std::string lo = a.blocks.substr(0, dash);
    const std::string hi = dash == std::string::npos ? lo : a.blocks.substr(dash + 1);
    if (!ParseNumber(lo, &first) || !ParseNumber(hi, &last) || first > last ||
        last >= sim::NandDevice::kBlocks)
      throw UsageError("--blocks '" + a.blocks + "': expected FIRST-LAST within 0-" +
                       std::to_string(sim::NandDevice::kBlocks - 1));
  }
  sim::SimClock clock;
  sim::NandDevice dev(clock);
  state.Load(a.dut, dev);
  std::unique_ptr<std::ofstream> file = OpenOutput(a.out, "--out");
  std::ostream& out = file ? *file : std::cout;
  if (!DumpBlocks(dev, first, last, out) || !out.flush()) {
    std::cerr << "nandjob: dump: write error\n";
    return kExitFailed;
  }
  return 0;
}

int Settings(const SettingsArgs& a) {
  uint32_t scheme = 0;
  if (!ParseNumber(a.scheme, &scheme))
    throw UsageError("settings: scheme '" + a.scheme + "' is not a number");
  std::vector<Setting> given;
  if (!a.settingsFile.empty()) ParseSettingsFile(a.settingsFile, given);
  for (const std::string& s : a.sets) ParseSetOption(s, given);
  return ListSchemeSettings(scheme, given, std::cout);
}

int Schemes() {
  // The registry's own listing, which it prints on the debug port.
  plat::DebugPortClear();
  BadBlockMgr::GetAllBBSchemes();
  std::fputs(plat::DebugPortText().c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  CLI::App& app = cl.app;
  RunArgs& run = cl.run;
  DumpArgs& dump = cl.dump;
  CLI::App* runCmd = cl.runCmd;
  CLI::App* dumpCmd = cl.dumpCmd;
  CLI::App* schemesCmd = cl.schemesCmd;

  SettingsArgs& settings = cl.settings;
  CLI::App* settingsCmd = cl.settingsCmd;

  // A first word that is no option and no subcommand is named as such.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string first = argv[1];
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->check_name(first);
    if (!known) {
      std::cerr << "nandjob: unknown subcommand '" << first
                << "' (known: run, dump, schemes, settings; see --help)\n";
      return kExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "nandjob: " << e.what() << " (see --help)\n";
    return kExitUsage;
  }

  try {
    if (*runCmd) return Run(run, *runCmd);
    if (*dumpCmd) return Dump(dump);
    if (*schemesCmd) return Schemes();
    if (*settingsCmd) return Settings(settings);
  } catch (const UsageError& e) {
    std::cerr << "nandjob: " << e.what() << "\n";
    return kExitUsage;
  }
  return kExitUsage;
}
