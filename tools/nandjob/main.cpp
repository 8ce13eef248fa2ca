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
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "badblock/BadBlockMgr.h"
#include "platform/DebugPort.h"
#include "sim/nand/NandDevice.h"
#include "tools/nandjob/JobOptions.h"
#include "tools/nandjob/JobReport.h"
#include "tools/nandjob/JobRunner.h"
#include "tools/nandjob/JobSettings.h"
#include "tools/nandjob/StateDir.h"

namespace {

using namespace nandjob;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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

struct SettingsArgs {
  std::string scheme, settingsFile;
  std::vector<std::string> sets;
};

struct DumpArgs {
  std::string state, out, blocks;
  int dut = -1;
};

// Opens an output file before the job, so that an unwritable path is a
// usage error and not a lost result.
std::unique_ptr<std::ofstream> OpenOutput(const std::string& path, const char* option) {
  if (path.empty()) return nullptr;
  auto f = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*f) throw UsageError(std::string(option) + ": cannot write " + path);
  return f;
}

int Run(const RunArgs& a, CLI::App& cmd) {
  JobSpec spec;
  spec.imagePath = a.image;
  if (!a.settingsFile.empty()) ParseSettingsFile(a.settingsFile, spec.settings);
  for (const std::string& s : a.sets) ParseSetOption(s, spec.settings);
  spec.ops = ParseOps(a.ops);
  spec.fpga = ParseFpga(a.fpga);
  spec.sliceBlocks = a.sliceBlocks;
  spec.workSpaceBytes = a.workSpace;
  for (const std::string& b : a.bad) ParseBadOption(b, spec.bad);
  spec.badGiven = !a.bad.empty();
  spec.randomGiven = cmd.count("--random-bad") > 0;
  spec.randomBad = a.randomBad;
  spec.seed = a.seed;
  spec.sockets = ParseSocketMask(a.sockets);
  for (const std::string& f : a.faults) spec.faults.push_back(ParseFault(f));
  spec.stateDir = a.state;
  spec.readOut = a.readOut;
  spec.reportPath = a.report;
  spec.quiet = a.quiet;
  if (cmd.count("--otp")) spec.otpPages = ParseOtpPages(a.otp);

  const PreparedJob job = PrepareJob(spec);
  auto reportFile = OpenOutput(spec.reportPath, "--report");
  // The read-out file is written after the job; a path that cannot be
  // written is refused now, without truncating what an earlier job left.
  if (!spec.readOut.empty() && !std::ofstream(spec.readOut, std::ios::binary | std::ios::app))
    throw UsageError("--read-out: cannot write " + spec.readOut);
  const bool progress = !spec.quiet && isatty(STDERR_FILENO);
  const JobResult res = RunJob(job, progress);
  // A number setting that is not a number: bad input, nothing was saved.
  if (!res.malformedSettings.empty()) throw UsageError(MalformedSettingMessage(job.spec, res));
  if (!spec.quiet) {
    for (const UnreadSetting& u : UnreadSettings(job.spec, res))
      std::cerr << "nandjob: warning: " << UnreadLine(u) << "\n";
  }

  if (reportFile) {
    *reportFile << ReportJson(job, res).dump(2) << "\n";
    if (!*reportFile) std::cerr << "nandjob: cannot write report " << spec.reportPath << "\n";
  }
  if (!spec.quiet) PrintSummary(std::cout, job, res);
  if (res.exitStatus != 0) {
    std::cerr << "nandjob: job failed: " << res.failures.size() << " socket failure(s), " << res.raises.size()
              << " error(s) raised\n";
    PrintErrors(std::cerr, res);
  }
  return res.exitStatus;
}

int Dump(const DumpArgs& a) {
  StateDir state(a.state);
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
  if (!DumpBlocks(dev, first, last, out)) {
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
  CLI::App app{"nandjob: run jobs on the simulated four-socket NAND programmer"};
  app.require_subcommand(1);

  RunArgs run;
  CLI::App* runCmd = app.add_subcommand("run", "Run a job (without --image: the built-in program job)");
  runCmd
      ->add_option("--image", run.image, "Image file in the device's page layout (2,048 + 64 bytes per page)")
      ->type_name("FILE");
  runCmd->add_option("--settings", run.settingsFile, "Job settings file, one 'name = value' per line")
      ->type_name("FILE");
  runCmd->add_option("--set", run.sets, "Add or override one setting: 'NAME=VALUE' (repeatable)")
      ->type_name("NAME=VALUE");
  runCmd
      ->add_option("--ops", run.ops, "Operations in order: id, erase, blank, program, verify, read, protect")
      ->capture_default_str()
      ->type_name("LIST");
  runCmd->add_option("--fpga", run.fpga, "FPGA kind: standard, accel or tidewave")
      ->capture_default_str()
      ->type_name("KIND");
  runCmd->add_option("--slice-blocks", run.sliceBlocks, "Blocks per image slice")
      ->capture_default_str()
      ->type_name("N");
  runCmd->add_option("--work-space", run.workSpace, "Bytes of host work space offered to the scheme")
      ->capture_default_str()
      ->type_name("BYTES");
  runCmd->add_option("--bad", run.bad, "Factory-bad blocks of one socket: DUT:B1,B2,... (repeatable)")
      ->type_name("DUT:B1,B2,...");
  runCmd->add_option("--random-bad", run.randomBad, "N random factory-bad blocks per socket")->type_name("N");
  runCmd->add_option("--seed", run.seed, "Seed of --random-bad")->capture_default_str()->type_name("S");
  runCmd->add_option("--sockets", run.sockets, "DUTs that hold a device (bit d = DUT d)")
      ->capture_default_str()
      ->type_name("MASK");
  runCmd
      ->add_option("--fault", run.faults,
                   "Fault (repeatable): DUT:program-fail:BLOCK[:PAGE], DUT:erase-fail:BLOCK, "
                   "DUT:bitflip:BLOCK:PAGE:COUNT, DUT:stuck-busy, DUT:absent, DUT:id:0xMMDD, "
                   "stop-after:N, memfail:N")
      ->type_name("SPEC");
  runCmd->add_option("--state", run.state, "Load the devices from DIR before the job and save them after it")
      ->type_name("DIR");
  runCmd->add_option("--read-out", run.readOut, "Where 'read' writes the data read back (image layout)")
      ->type_name("FILE");
  runCmd->add_option("--report", run.report, "Write the job report as JSON")->type_name("FILE");
  runCmd->add_flag("--quiet,-q", run.quiet, "Print nothing but errors");
  runCmd
      ->add_option("--otp", run.otp,
                   "OTP pages to program, verify, read, blank-check and protect: 'all' or K1,K2,... (0..29)")
      ->type_name("all|K1,K2,...");

  DumpArgs dump;
  CLI::App* dumpCmd =
      app.add_subcommand("dump", "Raw contents of one saved device (main then spare per page)");
  dumpCmd->add_option("--state", dump.state, "State directory of an earlier run")
      ->required()
      ->type_name("DIR");
  dumpCmd->add_option("--dut", dump.dut, "DUT 0..3")->required()->check(CLI::Range(0, 3))->type_name("D");
  dumpCmd->add_option("--out", dump.out, "Output file (default: standard output)")->type_name("FILE");
  dumpCmd->add_option("--blocks", dump.blocks, "Block range FIRST-LAST (default: the whole device)")
      ->type_name("FIRST-LAST");

  CLI::App* schemesCmd = app.add_subcommand("schemes", "List the registered bad-block schemes");

  SettingsArgs settings;
  CLI::App* settingsCmd = app.add_subcommand(
      "settings",
      "List the settings a scheme reads and the value a job would use (as 'run' would read them)");
  settingsCmd->add_option("scheme", settings.scheme, "Scheme number (see 'schemes')")
      ->required()
      ->type_name("SCHEME");
  settingsCmd->add_option("--settings", settings.settingsFile, "Job settings file, as for 'run'")
      ->type_name("FILE");
  settingsCmd->add_option("--set", settings.sets, "Add or override one setting: 'NAME=VALUE' (repeatable)")
      ->type_name("NAME=VALUE");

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
