/*
 * Renders a finished job in two forms from the same PreparedJob and JobResult: ReportJson builds a
 * JSON object and PrintSummary writes tables for the operator. PrintSummary hands its error and
 * warning sections to PrintErrors and PrintWarnings, which also work on their own. Sockets are
 * handled as bit masks indexed by DUT number. A failure record's mask can carry bits in its upper
 * nibble as well, so it is folded onto the lower four bits before sockets are counted or listed.
 */
#include "tools/nandjob/JobReport.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "frame/LM_Phapi.h"
#include "sim/host/BoardLink.h"
#include "tools/nandjob/JobSettings.h"

namespace nandjob {

using nlohmann::json;

namespace {

// The width is a minimum number of digits, padded with zeros: Hex(5, 2) gives 0x05 and Hex(5)
// gives 0x5. Eight digits, the prefix and the terminator fit the buffer.
std::string Hex(uint32_t v, int width = 0) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", width, v);
  return buf;
}

std::string BlockList(const std::vector<uint32_t>& blocks) {
  if (blocks.empty()) return "none";
  std::string s;
  for (uint32_t b : blocks) s += (s.empty() ? "" : ", ") + std::to_string(b);
  return s;
}

std::string Seconds(uint64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(ns) / 1e9);
  return buf;
}

// Mask 0x05 becomes [0, 2]. Starting from json::array() makes an empty mask come out as [] and not
// as null.
json DutList(uint8_t mask) {
  json a = json::array();
  for (int d = 0; d < kDuts; ++d)
    if (mask & (1u << d)) a.push_back(d);
  return a;
}

// What one socket made of one phase, in a few characters.
std::string SocketCell(const PhaseRecord& p, int dut, const JobResult& res) {
  // The order of these tests decides the cell. An absent socket is "empty" whatever the phase did,
  // and a socket's own failure is tested before the raise, so one that failed before the phase
  // raised still shows FAIL.
  if (!res.sockets[dut].present) return "empty";
  if (!p.ran) return p.skipReason.empty() ? "-" : "skip";
  if (!(p.activeAtStart & (1u << dut))) return "off";
  if (p.failedDuts & (1u << dut)) return "FAIL";
  if (p.raised) return "error";
  // The result belongs to the whole phase, so a nonzero code marks every active socket without a
  // failure bit of its own. With result 11 and failedDuts 0x02, DUT 1 shows "FAIL" and an active
  // DUT 0 shows "FAIL 11".
  if (p.result != 0) return p.isIdCheck ? "FAIL" : "FAIL " + std::to_string(p.result);
  return "ok";
}

// What a raise's code means, for a raise the module sent without a text.
const char* RaiseCodeText(uint32_t code) {
  switch (code) {
    case ALG_ERR_BUFFER_ARENA:
      return "the module's aligned buffer arena is exhausted";
    case ALG_ERR_ASSERT:
      return "an internal consistency check of the module failed";
    case ALG_ERR_NOT_SUPPORTED:
      return "operation or pin assignment not supported";
    case ALG_ERR_BOARD_TYPE:
      return "controller board type undetermined or unknown";
    case ALG_ERR_VALUE_RANGE:
      return "a register field value is out of range";
    case ALG_ERR_ADDRESS_RANGE:
      return "a block or page number is out of range";
    case ALG_ERR_IMAGE_SIZE:
      return "the image is larger than the scheme's space";
    case ALG_ERR_WORKSPACE:
      return "the host work space is too small or a value is missing";
    case ALG_ERR_INTERNAL:
      return "internal error or unsupported layout";
    case ALG_ERR_PARAMETER:
      return "a setting, the image or a parameter is bad or missing";
    case ALG_ERR_TW_SEEK:
      return "the image stream refused a seek";
  }
  // Codes without a case end up here, so PrintErrors gets a printable text for any value.
  return "unknown error code";
}

}  // namespace

// Counts sockets, not records: all masks are merged first, so a socket that failed in two phases
// counts once. A mask of 0x21 folds to 0x03, which is DUTs 0 and 1.
int FailedSocketCount(const JobResult& res) {
  uint8_t failed = 0;
  for (const FailRecord& f : res.failures)
    failed |= static_cast<uint8_t>((f.dutMask | (f.dutMask >> 4)) & 0x0F);
  int n = 0;
  for (int d = 0; d < kDuts; ++d) n += (failed >> d) & 1;
  return n;
}

// The numbering has gaps: 4, 5, 8 and 9, like negative values, come back as "unknown". The ID
// check's result must not be passed here, since its 1 means a mismatch and not ALG_RES_ABORTED.
const char* ResultName(int code) {
  switch (code) {
    case 0:
      return "ALG_RES_OK";
    case 1:
      return "ALG_RES_ABORTED";
    case 2:
      return "ALG_RES_ADDR_SETUP_FAIL";
    case 3:
      return "ALG_RES_BLANK_FAIL";
    case 6:
      return "ALG_RES_PROGRAM_FAIL";
    case 7:
      return "ALG_RES_PROTECT_FAIL";
    case 10:
      return "ALG_RES_ERASE_FAIL";
    case 11:
      return "ALG_RES_VERIFY_FAIL";
    case 12:
      return "ALG_RES_READ_FAIL";
  }
  return "unknown";
}

// These codes are numbered differently from the Op enum, where Erase is 1 and Blank is 2, so an Op
// must not be cast and passed in.
const char* DevOpName(uint32_t op) {
  switch (op) {
    case 0:
      return "IDCHECK";
    case 1:
      return "BLANKCHECK";
    case 2:
      return "ERASE";
    case 3:
      return "PROGRAM";
    case 4:
      return "PROTECT";
    case 5:
      return "VERIFY";
    case 6:
      return "READ";
    case 7:
      return "BADBLOCK";
    case 23:
      return "NO_OP";
  }
  return "unknown";
}

// A value that is not known is mostly written as null with its key kept, so a reader can tell "not
// known" from an empty list or text. The exceptions are "skipped", present just for phases that
// did not run, and the program throughput.
json ReportJson(const PreparedJob& job, const JobResult& res) {
  const JobSpec& spec = job.spec;
  json r;
  r["exit_status"] = res.exitStatus;
  r["passed"] = res.exitStatus == 0;
  r["fpga"] = FpgaKindName(spec.fpga);
  r["tidewave"] = res.tidewaveUsed;
  r["socket_mask"] = spec.sockets;
  r["image"] = {{"source", job.image.source},
                {"bytes", job.image.bytes},
                {"blocks", job.image.blocks},
                {"built_in", job.builtinJob}};
  r["scheme"] = {{"number", res.schemeKnown ? json(res.schemeNumber) : json()},
                 {"name", res.schemeName.empty() ? json() : json(res.schemeName)},
                 {"default", job.schemeDefaulted}};
  json settings = json::object();
  // Values are written as their text even when they read as numbers, so 0x10 stays "0x10" in the
  // report.
  for (const Setting& s : spec.settings) settings[s.name] = s.value.text;
  r["settings"] = settings;
  json unread = json::array();
  for (const UnreadSetting& u : UnreadSettings(spec, res)) {
    json o{{"name", u.name}, {"where", u.where}};
    o["did_you_mean"] = u.didYouMean.empty() ? json() : json(u.didYouMean);
    unread.push_back(o);
  }
  r["settings_unread"] = unread;

  json ops = json::array();
  for (const PhaseRecord& p : res.phases) {
    // `result` is a number for every phase: the ALG_RESULT_E code (for the
    // ID check 0 match, 1 mismatch), -1 when the phase did not run or raised.
    json o{{"name", p.name}, {"operation", p.isOperation}, {"ran", p.ran}};
    // p.result is consulted only after the phase is known to have run without a raise and to be an
    // operation. Testing it earlier would report a code that the phase never delivered.
    if (!p.ran) {
      o["skipped"] = p.skipReason;
      o["result"] = -1;
      o["result_name"] = "NOT_RUN";
    } else if (p.raised) {
      o["result"] = -1;
      o["result_name"] = "ERROR_RAISED";
    } else if (!p.isOperation) {
      o["result"] = 0;
      o["result_name"] = "DONE";
    } else if (p.isIdCheck) {
      o["result"] = p.result;
      o["result_name"] = p.result == 0 ? "ID_MATCH" : "ID_MISMATCH";
    } else {
      o["result"] = p.result;
      o["result_name"] = ResultName(p.result);
    }
    o["raised"] = p.raised;
    o["device_time_ns"] = p.deviceNs;
    o["wall_time_ms"] = p.wallMs;
    o["active_duts"] = DutList(p.activeAtStart);
    o["failed_duts"] = DutList(p.failedDuts);
    ops.push_back(o);
  }
  r["operations"] = ops;

  json fails = json::array();
  for (const FailRecord& f : res.failures) {
    // The report carries both forms: "dut_mask" is the mask as recorded and "duts" the folded one.
    // A mask of 0x40 gives DUT 2.
    const uint8_t duts = static_cast<uint8_t>((f.dutMask | (f.dutMask >> 4)) & 0x0F);
    json sockets = json::array();
    for (int d = 0; d < kDuts; ++d)
      if (duts & (1u << d)) sockets.push_back(sim::SocketOfDut(d));
    // The address holds the page in its low 12 bits and the block above them: 0x12345 is block 18,
    // page 837.
    fails.push_back({{"phase", f.phase},
                     {"operation", DevOpName(f.op)},
                     {"operation_code", f.op},
                     {"dut_mask", f.dutMask},
                     {"duts", DutList(duts)},
                     {"sockets", sockets},
                     {"address", f.address},
                     {"block", f.address >> 12},
                     {"page", f.address & 0xFFFu},
                     {"expected", f.expected},
                     {"reason", f.reason}});
  }
  r["socket_failures"] = fails;

  // Shared by "errors" and "notes", so entries in both lists have the same keys.
  auto raiseList = [](const std::vector<RaiseRecord>& list) {
    json a = json::array();
    for (const RaiseRecord& e : list)
      a.push_back({{"phase", e.phase},
                   {"code", e.code},
                   {"line", e.line},
                   {"file", e.file},
                   {"message", e.hasMessage ? json(e.message) : json()},
                   {"remedy", e.remedy.empty() ? json() : json(e.remedy)}});
    return a;
  };
  r["errors"] = raiseList(res.raises);
  // Raises the module caught and went on from (an optional setting's lookup).
  r["notes"] = raiseList(res.caughtRaises);
  r["host_errors"] = res.internalErrors;
  r["image_blocks_not_programmed"] = {{"count", res.imageBlocksNotProgrammed},
                                      {"first", res.imageBlocksNotProgrammedFirst}};
  r["board_faults"] = {{"count", res.boardFaultCount}, {"first", res.boardFaults}};
  r["event_log"] = res.eventLog;

  json sockets = json::array();
  for (int d = 0; d < kDuts; ++d) {
    const SocketRecord& s = res.sockets[d];
    // The upper nibble is left in place here because only bits 0 to 3 are tested below. A failure
    // bit on an absent socket does not mark that socket as failed.
    uint8_t failedIn = 0;
    for (const FailRecord& f : res.failures) failedIn |= static_cast<uint8_t>(f.dutMask | (f.dutMask >> 4));
    // A null "scan_bad" means there is no scan result, while [] means a scan that listed no bad
    // block. "scan_bad_found" can exceed the length of the list.
    sockets.push_back({{"dut", d},
                       {"socket", sim::SocketOfDut(d)},
                       {"present", s.present},
                       {"failed", s.present && (failedIn & (1u << d)) != 0},
                       {"factory_bad", s.factoryBad},
                       {"scan_bad", s.scanBad ? json(*s.scanBad) : json()},
                       {"scan_bad_found", s.scanBad ? json(s.scanFound) : json()}});
  }
  r["sockets"] = sockets;
  json reads = json::array();
  // The socket number runs against the DUT number: DUT 0 is socket 4 and DUT 3 is socket 1.
  for (const ReadOutRecord& rd : res.readOuts)
    reads.push_back({{"dut", rd.dut},
                     {"socket", 4 - rd.dut},
                     {"result", rd.result},
                     {"result_name", ResultName(rd.result)},
                     {"file", rd.file.empty() ? json() : json(rd.file)}});
  r["read_outs"] = reads;
  r["stopped_by_host"] = res.stoppedIn.empty() ? json()
                                               : json{{"phase", res.stoppedIn},
                                                      {"blocks_done", res.stoppedAtBlock},
                                                      {"blocks", res.stoppedOfBlocks}};

  // "socket_failures" counts records and "sockets_failed" distinct sockets. "errors" adds raises
  // and host errors; caught raises and board faults are not in it.
  json totals{{"device_time_ns", res.deviceNs},
              {"wall_time_ms", res.wallMs},
              {"bytes_programmed_per_socket", res.bytesProgrammed},
              {"socket_failures", res.failures.size()},
              {"sockets_failed", FailedSocketCount(res)},
              {"errors", res.raises.size() + res.internalErrors.size()}};
  // Without programming time the key is left out, which also avoids a division by zero. Bytes
  // times 1e9 over nanoseconds gives bytes per second: 4194304 bytes in 2000000000 ns is 2097152.
  if (res.programDeviceNs)
    totals["program_throughput_bytes_per_s"] =
        static_cast<double>(res.bytesProgrammed) * 1e9 / static_cast<double>(res.programDeviceNs);
  r["totals"] = totals;
  r["state_saved"] = res.stateSaved;
  return r;
}

void PrintSummary(std::ostream& out, const PreparedJob& job, const JobResult& res) {
  // The header (image, scheme, FPGA) was printed before the job ran.
  (void)job;
  if (res.tidewaveUsed) out << "FPGA: streaming path used\n";

  // One row per socket, one column per phase that concerns the operator.
  std::vector<const PhaseRecord*> cols;
  // The columns are pointers into res.phases, which stays unchanged for the whole call.
  for (const PhaseRecord& p : res.phases)
    if (p.isOperation || p.name == "power-up") cols.push_back(&p);
  // std::left stays in force on the stream for the later tables, whereas setw applies to the next
  // item only and has to be repeated.
  out << "\n" << std::left << std::setw(8) << "socket" << std::setw(5) << "dut";
  for (const PhaseRecord* p : cols) out << std::setw(10) << p->name;
  out << "bad blocks\n";
  for (int d = kDuts - 1; d >= 0; --d) {
    const SocketRecord& s = res.sockets[d];
    out << std::setw(8) << sim::SocketOfDut(d) << std::setw(5) << d;
    for (const PhaseRecord* p : cols) out << std::setw(10) << SocketCell(*p, d, res);
    // A scan result takes precedence over the factory list. If the scan found 10 blocks but the
    // list holds 3, the row shows those 3 "and 7 more"; an empty scan list shows "none".
    if (!s.present)
      out << "-";
    else if (s.scanBad && s.scanFound > s.scanBad->size())
      out << BlockList(*s.scanBad) << " and " << (s.scanFound - s.scanBad->size()) << " more";
    else if (s.scanBad)
      out << BlockList(*s.scanBad);
    else
      out << BlockList(s.factoryBad) << " (factory)";
    out << "\n";
  }

  // Read goes socket by socket: where each socket's data went.
  if (!res.readOuts.empty()) out << "\n";
  for (const ReadOutRecord& rd : res.readOuts) {
    out << "read: socket " << (4 - rd.dut) << " (DUT " << rd.dut << ") "
        << (rd.result == 0 ? "ok" : std::string("FAIL ") + ResultName(rd.result));
    if (!rd.file.empty()) out << ", written to " << rd.file;
    out << "\n";
  }

  out << "\n"
      << std::setw(12) << "operation" << std::setw(28) << "result" << std::setw(14) << "device time"
      << "wall time\n";
  for (const PhaseRecord& p : res.phases) {
    std::string result;
    // Tested in the same order as in ReportJson, so both outputs agree on what a phase came to.
    if (!p.ran)
      result = p.skipReason;
    else if (p.raised)
      result = "error raised";
    else if (!p.isOperation)
      result = "done";
    else if (p.isIdCheck)
      result = p.result == 0 ? "IDs match" : "ID mismatch";
    else
      result = std::to_string(p.result) + " " + ResultName(p.result);
    // The module's result speaks for the sockets left: an operation that
    // switched failing sockets off says how many.
    int failed = 0;
    for (int d = 0; d < kDuts; ++d) failed += (p.failedDuts >> d) & 1;
    // With result 0 and two bits in failedDuts the cell reads "0 ALG_RES_OK (2 failed)".
    if (p.ran && !p.raised && p.isOperation && !p.isIdCheck && failed)
      result += " (" + std::to_string(failed) + " failed)";
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.1f ms", p.wallMs);
    out << std::setw(12) << p.name << std::setw(28) << result << std::setw(14)
        << (p.ran ? Seconds(p.deviceNs) : "") << (p.ran ? wall : "") << "\n";
  }

  if (!res.failures.empty()) {
    out << "\nsocket failures:\n";
    for (const FailRecord& f : res.failures) {
      const uint8_t duts = static_cast<uint8_t>((f.dutMask | (f.dutMask >> 4)) & 0x0F);
      out << "  " << f.phase << ": " << DevOpName(f.op) << " on socket";
      for (int d = kDuts - 1; d >= 0; --d)
        if (duts & (1u << d)) out << " " << sim::SocketOfDut(d);
      out << " (DUT mask " << Hex(f.dutMask, 2) << "), block " << (f.address >> 12) << " page "
          << (f.address & 0xFFFu) << ", expected " << Hex(f.expected);
      if (!f.reason.empty()) out << ": " << f.reason;
      out << "\n";
    }
  }
  if (!res.stoppedIn.empty()) {
    out << "\nstopped by the host in " << res.stoppedIn;
    if (res.stoppedOfBlocks)
      out << " after " << res.stoppedAtBlock << " of " << res.stoppedOfBlocks << " blocks";
    out << "\n";
  }
  // Covers exactly the three sources PrintErrors prints from, so the heading does not appear
  // without a line below it.
  if (!res.raises.empty() || !res.internalErrors.empty() || res.boardFaultCount != 0) {
    out << "\nerrors:\n";
    std::ostringstream e;
    PrintErrors(e, res);
    out << e.str();
  }

  // PrintWarnings makes the same test itself; it is repeated here to keep the blank line out when
  // there is no warning.
  if (res.imageBlocksNotProgrammed != 0) {
    out << "\n";
    PrintWarnings(out, res);
  }

  char total[160];
  std::snprintf(total, sizeof total, "\ntotal: device time %s, wall time %.3f s",
                Seconds(res.deviceNs).c_str(), res.wallMs / 1000.0);
  out << total;
  // 4194304 bytes programmed in 2 s of device time print as 4.00 MiB per socket at 2.00 MiB/s.
  if (res.programDeviceNs) {
    const double mib = static_cast<double>(res.bytesProgrammed) / (1024.0 * 1024.0);
    char tp[96];
    std::snprintf(tp, sizeof tp, ", program %.2f MiB per socket at %.2f MiB/s", mib,
                  mib * 1e9 / static_cast<double>(res.programDeviceNs));
    out << tp;
  }
  // The verdict follows the exit status alone, as "passed" does in the JSON report, and not the
  // failures or errors listed above.
  out << "\nresult: " << (res.exitStatus == 0 ? "PASS" : "FAIL") << "\n";
}

void PrintWarnings(std::ostream& out, const JobResult& res) {
  if (res.imageBlocksNotProgrammed == 0) return;
  out << "warning: " << res.imageBlocksNotProgrammed << " image block"
      << (res.imageBlocksNotProgrammed == 1 ? " holds" : "s hold")
      << " data the scheme does not program (first: ";
  for (size_t i = 0; i < res.imageBlocksNotProgrammedFirst.size(); ++i)
    out << (i ? ", " : "") << res.imageBlocksNotProgrammedFirst[i];
  // The count is complete but the list may hold just the first few. A count of 5 with blocks 3 and
  // 4 listed prints "(first: 3, 4, ...)".
  if (res.imageBlocksNotProgrammed > res.imageBlocksNotProgrammedFirst.size()) out << ", ...";
  out << ")\n";
}

void PrintErrors(std::ostream& out, const JobResult& res) {
  for (const RaiseRecord& e : res.raises) {
    // A message made up of line feeds alone counts as no text and gets the code's meaning instead.
    // Otherwise only trailing line feeds are cut, so inner ones still break the line.
    out << "  error " << e.code << " in " << e.phase << " at " << e.file << " line " << e.line;
    // Module messages often end in a line feed of their own.
    if (e.hasMessage && e.message.find_first_not_of('\n') != std::string::npos)
      out << ": " << e.message.substr(0, e.message.find_last_not_of('\n') + 1);
    else
      out << ": " << RaiseCodeText(e.code) << " (the module gave no text)";
    if (!e.remedy.empty()) out << " (" << e.remedy << ")";
    out << "\n";
  }
  for (const std::string& e : res.internalErrors) out << "  host: " << e << "\n";
  if (res.boardFaultCount == 0) return;
  // The count covers all faults, while the lines below show those kept in boardFaults, which may
  // be fewer.
  out << "  board: " << res.boardFaultCount << " register access(es) the board could not serve\n";
  for (const std::string& f : res.boardFaults) out << "    " << f << "\n";
}

}  // namespace nandjob
