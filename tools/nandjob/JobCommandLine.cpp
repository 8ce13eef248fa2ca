/*
 * Turns the text of a command line into a job description in two steps. The constructor ties each
 * option to a field of the run, dump or settings record, and parsing app then fills those fields.
 * RunSpecBuild takes the filled run record and passes its textual values through the Parse
 * functions into a JobSpec, so it must come after the parse. The options hold references to the
 * record fields, so the CommandLine object has to outlive the parse and stay where it is.
 */
#include "tools/nandjob/JobCommandLine.h"

namespace nandjob {

CommandLine::CommandLine() {
  // Exactly one subcommand: CLI11 reports an error when none is named.
  app.require_subcommand(1);

  runCmd = app.add_subcommand("run", "Run a job (without --image: the built-in program job)");
  runCmd
      ->add_option("--image", run.image, "Image file in the device's page layout (2,048 + 64 bytes per page)")
      ->type_name("FILE");
  runCmd->add_option("--settings", run.settingsFile, "Job settings file, one 'name = value' per line")
      ->type_name("FILE");
  runCmd->add_option("--set", run.sets, "Add or override one setting: 'NAME=VALUE' (repeatable)")
      ->type_name("NAME=VALUE");
  // capture_default_str copies the field's present value into the help text, so the default shown
  // follows the initialiser in RunArgs. The list itself stays plain text until ParseOps reads it.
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
  // No default is captured here. Whether the option was given at all matters, and RunSpecBuild
  // asks the parser for that.
  runCmd->add_option("--random-bad", run.randomBad, "N random factory-bad blocks per socket")->type_name("N");
  runCmd->add_option("--seed", run.seed, "Seed of --random-bad")->capture_default_str()->type_name("S");
  // Kept as text for ParseSocketMask. By the bit rule in the help, 0x5 (binary 0101) means DUTs 0
  // and 2.
  runCmd->add_option("--sockets", run.sockets, "DUTs that hold a device (bit d = DUT d)")
      ->capture_default_str()
      ->type_name("MASK");
  runCmd
      ->add_option(
          "--fault", run.faults,
          "Fault (repeatable): DUT:program-fail:BLOCK[:PAGE], DUT:erase-fail:BLOCK, "
          "DUT:bitflip:BLOCK:PAGE:COUNT, DUT:wear:BLOCK:N, DUT:stuck-busy, DUT:absent, DUT:id:0xMMDD, "
          "stop-after:N, memfail:N")
      ->type_name("SPEC");
  runCmd->add_option("--state", run.state, "Load the devices from DIR before the job and save them after it")
      ->type_name("DIR");
  runCmd
      ->add_option("--read-out", run.readOut,
                   "Where 'read' writes each socket's data (image layout); %d is the DUT number, needed when "
                   "several sockets are read")
      ->type_name("FILE");
  runCmd->add_option("--report", run.report, "Write the job report as JSON")->type_name("FILE");
  runCmd->add_flag("--quiet,-q", run.quiet, "Print nothing but errors (no header, progress or summary)");
  runCmd
      ->add_option("--otp", run.otp,
                   "OTP pages to program, verify, read, blank-check and protect: 'all' or K1,K2,... (0..29)")
      ->type_name("all|K1,K2,...");

  dumpCmd = app.add_subcommand("dump", "Raw contents of one saved device (main then spare per page)");
  dumpCmd->add_option("--state", dump.state, "State directory of an earlier run")
      ->required()
      ->type_name("DIR");
  // Being required and range-checked, the field's initial -1 does not survive a successful parse
  // of this subcommand.
  dumpCmd->add_option("--dut", dump.dut, "DUT 0..3")->required()->check(CLI::Range(0, 3))->type_name("D");
  dumpCmd->add_option("--out", dump.out, "Output file (default: standard output)")->type_name("FILE");
  dumpCmd->add_option("--blocks", dump.blocks, "Block range FIRST-LAST (default: the whole device)")
      ->type_name("FIRST-LAST");

  schemesCmd = app.add_subcommand("schemes", "List the registered bad-block schemes");

  settingsCmd = app.add_subcommand(
      "settings",
      "List the settings a scheme reads and the value a job would use (as 'run' would read them)");
  // Without leading dashes the name declares a positional argument, so the scheme number is
  // written directly after the subcommand.
  settingsCmd->add_option("scheme", settings.scheme, "Scheme number (see 'schemes')")
      ->required()
      ->type_name("SCHEME");
  settingsCmd->add_option("--settings", settings.settingsFile, "Job settings file, as for 'run'")
      ->type_name("FILE");
  settingsCmd->add_option("--set", settings.sets, "Add or override one setting: 'NAME=VALUE' (repeatable)")
      ->type_name("NAME=VALUE");
}

// cmd must be the subcommand that declares --random-bad and --otp, since CLI11's count throws for
// an option name it does not know.
JobSpec RunSpecBuild(const RunArgs& a, const CLI::App& cmd) {
  JobSpec spec;
  spec.imagePath = a.image;
  // The file goes in before the --set values, which are meant to override it; they follow in
  // command-line order.
  if (!a.settingsFile.empty()) ParseSettingsFile(a.settingsFile, spec.settings);
  for (const std::string& s : a.sets) ParseSetOption(s, spec.settings);
  spec.ops = ParseOps(a.ops);
  spec.fpga = ParseFpga(a.fpga);
  spec.sliceBlocks = a.sliceBlocks;
  spec.workSpaceBytes = a.workSpace;
  for (const std::string& b : a.bad) ParseBadOption(b, spec.bad);
  spec.badGiven = !a.bad.empty();
  // Counting occurrences tells an explicit --random-bad 0 from an omitted option; randomBad is 0
  // in both cases.
  spec.randomGiven = cmd.count("--random-bad") > 0;
  spec.randomBad = a.randomBad;
  spec.seed = a.seed;
  spec.sockets = ParseSocketMask(a.sockets);
  for (const std::string& f : a.faults) spec.faults.push_back(ParseFault(f));
  spec.stateDir = a.state;
  spec.readOut = a.readOut;
  spec.reportPath = a.report;
  spec.quiet = a.quiet;
  // Without the option the text is not parsed and otpPages keeps the value JobSpec gave it.
  if (cmd.count("--otp")) spec.otpPages = ParseOtpPages(a.otp);
  return spec;
}

}  // namespace nandjob
