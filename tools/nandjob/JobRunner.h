// One job on the simulated programmer, run as the programmer's host runs
// it: the module is loaded through the kernel shim and the handshake, the
// algorithm is initialised, the devices are powered up, the operations run
// in order (program, verify and read slice by slice through the
// image-paging interface, the rest through the flash-algorithm interface),
// and the devices are powered down before the module is told to destroy
// its object. What happened is collected in a JobResult for the summary and
// the report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/nandjob/JobHost.h"
#include "tools/nandjob/JobImage.h"
#include "tools/nandjob/JobOptions.h"
#include "tools/nandjob/JobProgress.h"

namespace nandjob {

// One phase of the job: initialise, power-up, an operation, power-down.
struct PhaseRecord {
  explicit PhaseRecord(std::string n) : name(std::move(n)) {}
  std::string name;
  bool isOperation = false;  // one of --ops (power and initialisation are not)
  bool ran = false;
  bool isIdCheck = false;
  int result = 0;       // ALG_RESULT_E; for the ID check 0 = match, 1 = mismatch
  bool raised = false;  // an error was raised during it
  std::string skipReason;
  uint64_t deviceNs = 0;
  double wallMs = 0;
  uint8_t activeAtStart = 0;  // DUT mask
  uint8_t failedDuts = 0;     // DUTs named by socket-failure reports during it
};

struct FailRecord {
  std::string phase;
  uint32_t op = 0;  // DEV_OP_E
  uint8_t dutMask = 0;
  uint32_t address = 0;
  uint32_t expected = 0;
  std::string reason;  // the module's event-log line for it, or what the report itself says
};

struct RaiseRecord {
  std::string phase;
  uint32_t code = 0;
  uint16_t line = 0;
  std::string file;
  std::string message;
  bool hasMessage = false;
  std::string remedy;  // what the operator can change, where the error has a known one
};

// One socket's read: the read operation reads each socket in turn.
struct ReadOutRecord {
  int dut = 0;
  int result = 0;    // ALG_RESULT_E of that socket's read
  std::string file;  // where its data went; empty without --read-out
};

struct SocketRecord {
  bool present = true;  // in --sockets
  std::vector<uint32_t> factoryBad;
  std::optional<std::vector<uint32_t>> scanBad;  // the scheme's list after power-up; none when it has none
  uint32_t scanFound = 0;  // bad blocks the scheme was told of, also those past its list's room
};

struct JobResult {
  std::vector<PhaseRecord> phases;
  std::vector<FailRecord> failures;
  std::vector<RaiseRecord> raises;          // raises that left a phase: the job failed
  std::vector<RaiseRecord> caughtRaises;    // raises the module caught itself (notes)
  std::vector<std::string> internalErrors;  // what the host itself could not do
  // Register accesses the board could not serve (a module fault): the first
  // few as text, and how many there were in all.
  std::vector<std::string> boardFaults;
  uint64_t boardFaultCount = 0;
  std::vector<std::string> eventLog;
  // The host's stop (stop-after:N): the phase it came in and the blocks of
  // that operation done by then; empty when the host did not stop the job.
  std::string stoppedIn;
  uint32_t stoppedAtBlock = 0;
  uint32_t stoppedOfBlocks = 0;
  std::array<SocketRecord, kDuts> sockets;
  std::vector<ReadOutRecord> readOuts;  // in the order read
  uint32_t schemeNumber = 1;
  bool schemeKnown = false;
  std::string schemeName;
  bool tidewaveUsed = false;
  uint64_t deviceNs = 0;
  double wallMs = 0;
  uint64_t bytesProgrammed = 0;  // image bytes per socket
  // Image blocks holding data (a byte other than FFh) that the scheme left
  // out of programming on purpose (partition gaps, paddings, table areas):
  // how many, and the first few. A warning, not a failure.
  uint32_t imageBlocksNotProgrammed = 0;
  std::vector<uint32_t> imageBlocksNotProgrammedFirst;
  uint64_t programDeviceNs = 0;
  bool stateSaved = false;
  int exitStatus = 0;
  // Every setting the module asked for, and those it asked for as a number
  // whose value is not one (the job then stops and saves no state).
  std::vector<SettingLookup> lookups;
  std::vector<std::string> malformedSettings;
};

// Everything the job needs, checked before the job starts.
struct PreparedJob {
  JobSpec spec;
  JobImage image;
  bool builtinJob = false;
  bool schemeDefaulted = false;  // the runner added "Bad block handling type" = 1
};

// Reads the image and applies the defaults of the built-in job (UsageError
// on any problem).
PreparedJob PrepareJob(const JobSpec& spec);

// Runs the job. UsageError (state directory) comes before any device work;
// everything after that lands in the result. Progress of the operations that
// walk the device goes to stderr in the given mode.
JobResult RunJob(const PreparedJob& job, JobProgress::Mode progress);

// The header of the job, printed before it runs: image, scheme, FPGA.
void PrintHeader(std::ostream& out, const PreparedJob& job);

// Scheme number to display name through the registry; empty when none.
std::string SchemeName(uint32_t number, bool* found);

}  // namespace nandjob
