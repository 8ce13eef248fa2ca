/*
 * Turns the text of command-line options and settings files into checked values: operations,
 * settings, faults, bad blocks, socket masks, OTP pages and output paths. Input that does not fit
 * ends in a UsageError whose message names the option, or the file and line, it came from. Numbers
 * go through ParseNumber, which tests the shape before converting. Settings from a file and from
 * --set share PutLine and SettingPut, so the order of the calls decides which value of a repeated
 * name stays. The functions keep no state between calls; those that fill a caller's container add
 * to what is already there.
 */
#include "tools/nandjob/JobOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "sim/nand/NandDevice.h"
#include "tools/nandjob/FileGuard.h"
#include "tools/nandjob/JobImage.h"

namespace nandjob {

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An empty text gives no parts at all, while "1,2," gives "1", "2" and "". std::getline does not
// report the empty piece after a final separator, so it is added by hand; callers then reject it
// as a bad number or name instead of overlooking the stray comma.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) parts.push_back(cur);
  if (!s.empty() && s.back() == sep) parts.push_back("");
  return parts;
}

// Whether the text has the shape of a number (so that one too large for 32
// bits is an error rather than a text value); a setting's number may carry
// a minus sign.
bool LooksNumeric(const std::string& t, bool signedOk = false) {
  // Only decimal digits may follow the minus sign, so "-0x10" does not count as numeric and stays
  // a text. A lone "-" falls through to the last test and fails there.
  if (signedOk && t.size() > 1 && t[0] == '-')
    return std::all_of(t.begin() + 1, t.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // std::all_of is true for an empty range, so without this an empty text would pass as a number.
  if (t.empty()) return false;
  // A bare "0x" is too short for this branch and fails the decimal test below on its 'x'.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
    return std::all_of(t.begin() + 2, t.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  return std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// There is no fallback value: a text that ParseNumber refuses, one above 32 bits included, throws
// with `where` and `what` in the message.
uint32_t NumberOr(const std::string& text, const std::string& what, const std::string& where) {
  uint32_t v = 0;
  if (!ParseNumber(text, &v)) throw UsageError(where + ": " + what + " '" + text + "' is not a number");
  return v;
}

int DutOf(const std::string& text, const std::string& where) {
  uint32_t d = 0;
  if (!ParseNumber(text, &d) || d >= kDuts)
    throw UsageError(where + ": DUT '" + text + "' is not one of 0, 1, 2, 3");
  return static_cast<int>(d);
}

uint32_t BlockOf(const std::string& text, const std::string& where) {
  const uint32_t b = NumberOr(text, "block", where);
  if (b >= sim::NandDevice::kBlocks)
    throw UsageError(where + ": block " + text + " is beyond the device's " +
                     std::to_string(sim::NandDevice::kBlocks) + " blocks");
  return b;
}

// Keeps the page-program count in range: 1,000,000 cycles times 64 pages is 64,000,000, well below
// the 32-bit limit.
constexpr uint32_t kMaxWearCycles = 1000000;

}  // namespace

// ParseOps matches its input against these strings, so changing one also changes what --ops
// accepts.
const char* OpName(Op op) {
  switch (op) {
    case Op::Id:
      return "id";
    case Op::Erase:
      return "erase";
    case Op::Blank:
      return "blank";
    case Op::Program:
      return "program";
    case Op::Verify:
      return "verify";
    case Op::Read:
      return "read";
    case Op::Protect:
      return "protect";
  }
  return "?";
}

// ParseFpga spells the same names out itself, so the two have to be changed together.
const char* FpgaKindName(FpgaKind k) {
  switch (k) {
    case FpgaKind::Standard:
      return "standard";
    case FpgaKind::Accel:
      return "accel";
    case FpgaKind::Tidewave:
      return "tidewave";
  }
  return "?";
}

bool JobSpec::HasOp(Op op) const {
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

// The pointer leads into the spec's own list and is good only until that list changes. Null means
// that the job has no setting of exactly this name.
const SettingValue* JobSpec::FindSetting(const std::string& name) const {
  for (const Setting& s : settings)
    if (s.name == name) return &s.value;
  return nullptr;
}

// Takes decimal or 0x-hex without sign or blanks and leaves *out untouched on failure. The base is
// given explicitly, so a leading zero does not mean octal: "010" is 10.
bool ParseNumber(const std::string& text, uint32_t* out) {
  if (!LooksNumeric(text)) return false;
  const bool hex = text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
  // strtoull reports overflow only through errno and never clears it, so an old error would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // errno catches what exceeds 64 bits, the comparison what exceeds 32: "4294967295" passes,
  // "4294967296" does not.
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// A negative number is stored as its 32-bit two's complement: "-1" becomes 0xFFFFFFFF and
// "-2147483648" becomes 0x80000000, the lowest value accepted. Anything without a leading minus is
// left to ParseNumber.
bool ParseSettingNumber(const std::string& text, uint32_t* out) {
  if (text.size() < 2 || text[0] != '-') return ParseNumber(text, out);
  const std::string digits = text.substr(1);
  uint32_t magnitude = 0;
  // The digit test comes first because ParseNumber alone would also accept hex after the minus
  // sign.
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
      !ParseNumber(digits, &magnitude) || magnitude > 0x80000000u)
    return false;
  *out = static_cast<uint32_t>(0u - magnitude);
  return true;
}

// Compares without regard to letter case or white space anywhere in the text, so "Skt 1" and
// "skT1" are the same.
bool SameSpelling(const std::string& a, const std::string& b) {
  auto folded = [](const std::string& s) {
    std::string f;
    for (char c : s)
      if (!std::isspace(static_cast<unsigned char>(c)))
        f += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
  };
  return folded(a) == folded(b);
}

// The last value given for a name wins but keeps the place of the first, so the list holds one
// entry per name if it did before. `where` moves along with the value, so that it names the source
// of the one in force. Names are compared exactly, case included.
void SettingPut(std::vector<Setting>& settings, const std::string& name, const std::string& value,
                const std::string& where) {
  SettingValue v;
  v.text = value;
  v.hasNumber = ParseSettingNumber(value, &v.number);
  for (Setting& s : settings) {
    if (s.name == name) {
      s.value = v;
      s.where = where;
      return;
    }
  }
  settings.push_back(Setting{name, v, where});
}

namespace {

// Shared by the file and --set: splits at the first '=' and checks the parts.
void PutLine(const std::string& line, const std::string& where, std::vector<Setting>& settings) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) throw UsageError(where + ": expected 'name = value'");
  const std::string name = Trim(line.substr(0, eq));
  const std::string value = Trim(line.substr(eq + 1));
  if (name.empty()) throw UsageError(where + ": setting without a name");
  // Text values pass unchecked, an empty one too. Only a value shaped like a number must also fit:
  // "4294967296" is refused here, since SettingPut would otherwise store it as a plain text.
  if (LooksNumeric(value, true)) {
    uint32_t dummy = 0;
    if (!ParseSettingNumber(value, &dummy))
      throw UsageError(where + ": setting '" + name + "': value '" + value + "' does not fit in 32 bits");
  }
  SettingPut(settings, name, value, where);
}

}  // namespace

// Settings are stored line by line, so when a later line throws, those before it are already in
// `settings`.
void ParseSettingsFile(const std::string& path, std::vector<Setting>& settings) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw UsageError("cannot read settings file " + path + ": is a directory");
  InputFileCheck(path, "settings file");
  std::ifstream in(path);
  if (!in) throw UsageError("cannot read settings file " + path + ": " + std::strerror(errno));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so that messages give the line's true
    // position in the file.
    ++n;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // A '#' after a blank in the value starts a comment; one inside a word
    // (a file name, a free text) stays part of the value.
    const size_t eq = t.find('=');
    if (eq != std::string::npos) {
      for (size_t i = eq + 1; i < t.size(); ++i) {
        // With "name = a#b # note" the first '#' follows a letter and stays, the second follows a
        // blank and cuts the line to "name = a#b". A '#' directly after the '=' leaves an empty
        // value.
        if (t[i] == '#' && (i == eq + 1 || std::isspace(static_cast<unsigned char>(t[i - 1])))) {
          t = Trim(t.substr(0, i));
          break;
        }
      }
    }
    PutLine(t, path + ":" + std::to_string(n), settings);
  }
  // The loop ends in the same way at the end of the file and on a read error; only bad() tells
  // them apart, and without it a half-read file would pass as complete.
  if (in.bad())
    throw UsageError("cannot read settings file " + path + ": read error at line " + std::to_string(n));
}

// No comment is cut off here: a '#' in the argument stays part of the value, unlike in a settings
// file.
void ParseSetOption(const std::string& arg, std::vector<Setting>& settings) {
  PutLine(arg, "--set '" + arg + "'", settings);
}

// Keeps the order given and any repeats. Names must match in case; an empty item, as in
// "erase,,program", is an unknown operation, while an entirely empty list reaches the last check.
std::vector<Op> ParseOps(const std::string& list) {
  // The operations --ops can find: one missing here is unknown to it even if OpName has a name for
  // it.
  static const Op kAll[] = {Op::Id, Op::Erase, Op::Blank, Op::Program, Op::Verify, Op::Read, Op::Protect};
  std::vector<Op> ops;
  for (const std::string& raw : Split(list, ',')) {
    const std::string name = Trim(raw);
    const Op* found = std::find_if(std::begin(kAll), std::end(kAll), [&](Op o) { return name == OpName(o); });
    if (found == std::end(kAll))
      throw UsageError("--ops: unknown operation '" + name +
                       "' (known: id, erase, blank, program, verify, read, protect)");
    ops.push_back(*found);
  }
  if (ops.empty()) throw UsageError("--ops: no operation given");
  return ops;
}

// Replaces every "%d", not just the first: "d%d/r%d.bin" for DUT 2 gives "d2/r2.bin". A pattern
// without one comes back unchanged.
std::string ReadOutPath(const std::string& pattern, int dut) {
  std::string out = pattern;
  for (size_t at = out.find("%d"); at != std::string::npos; at = out.find("%d", at + 1))
    out.replace(at, 2, std::to_string(dut));
  return out;
}

// Gives one path per socket in the mask, in DUT order. Mask 0x5 with "r%d.bin" gives r0.bin and
// r2.bin; with "r.bin" both sockets yield the same path, the list is shorter than the socket
// count, and the job is refused before one read-out could overwrite the other. A single socket
// needs no %d.
std::vector<std::string> ReadOutPaths(const JobSpec& spec) {
  if (spec.readOut.empty()) return {};
  std::vector<std::string> out;
  int sockets = 0;
  for (int d = 0; d < kDuts; ++d) {
    if (((spec.sockets >> d) & 1u) == 0) continue;
    ++sockets;
    const std::string p = ReadOutPath(spec.readOut, d);
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  if (sockets > 1 && out.size() < static_cast<size_t>(sockets))
    throw UsageError("--read-out " + spec.readOut + ": " + std::to_string(sockets) +
                     " sockets are read, one file each: the name needs %d for the DUT number");
  return out;
}

FpgaKind ParseFpga(const std::string& name) {
  if (name == "standard") return FpgaKind::Standard;
  if (name == "accel") return FpgaKind::Accel;
  if (name == "tidewave") return FpgaKind::Tidewave;
  throw UsageError("--fpga: unknown FPGA kind '" + name + "' (known: standard, accel, tidewave)");
}

// Adds to the DUT's list, so the option can be repeated: "1:5,7,5" puts 5 and 7 into bad[1], each
// once. A trailing comma leaves an empty item, which BlockOf refuses.
void ParseBadOption(const std::string& arg, std::array<std::vector<uint32_t>, kDuts>& bad) {
  const std::string where = "--bad '" + arg + "'";
  const size_t colon = arg.find(':');
  if (colon == std::string::npos) throw UsageError(where + ": expected DUT:B1,B2,...");
  const int dut = DutOf(arg.substr(0, colon), where);
  if (Trim(arg.substr(colon + 1)).empty()) throw UsageError(where + ": no block given (DUT:B1,B2,...)");
  for (const std::string& b : Split(arg.substr(colon + 1), ',')) {
    const uint32_t block = BlockOf(Trim(b), where);
    if (std::find(bad[dut].begin(), bad[dut].end(), block) == bad[dut].end()) bad[dut].push_back(block);
  }
}

// The first field decides the form: a host fault's name, or else a DUT number followed by the
// kind. Fields that a kind does not use keep FaultSpec's defaults.
FaultSpec ParseFault(const std::string& spec) {
  const std::string where = "--fault '" + spec + "'";
  const std::vector<std::string> f = Split(spec, ':');
  FaultSpec out;
  out.text = spec;
  // Has to run before a branch reads its fields: it is what guarantees that f[2] and later ones
  // exist. Too many fields are refused as well.
  auto need = [&](size_t lo, size_t hi, const char* form) {
    if (f.size() < lo || f.size() > hi) throw UsageError(where + ": expected " + form);
  };
  // Tested before the DUT is parsed, because these faults belong to the host and carry no DUT
  // number.
  if (f.size() >= 1 && (f[0] == "stop-after" || f[0] == "memfail")) {
    need(2, 2, f[0] == "stop-after" ? "stop-after:N" : "memfail:N");
    out.kind = f[0] == "stop-after" ? FaultSpec::StopAfter : FaultSpec::MemFail;
    out.count = NumberOr(f[1], "N", where);
    if (out.count == 0) throw UsageError(where + ": N must be 1 or more");
    return out;
  }
  if (f.size() < 2)
    throw UsageError(where + ": expected DUT:KIND[:...] or a host fault (stop-after:N, memfail:N)");
  out.dut = DutOf(f[0], where);
  const std::string& kind = f[1];
  if (kind == "program-fail") {
    need(3, 4, "DUT:program-fail:BLOCK[:PAGE]");
    out.kind = FaultSpec::ProgramFail;
    out.block = BlockOf(f[2], where);
    // Without a page, out.page keeps its default.
    if (f.size() == 4) {
      const uint32_t p = NumberOr(f[3], "page", where);
      if (p >= sim::NandDevice::kPagesPerBlock)
        throw UsageError(where + ": page " + f[3] + " is beyond the block");
      out.page = static_cast<int32_t>(p);
    }
  } else if (kind == "erase-fail") {
    need(3, 3, "DUT:erase-fail:BLOCK");
    out.kind = FaultSpec::EraseFail;
    out.block = BlockOf(f[2], where);
  } else if (kind == "bitflip") {
    need(5, 5, "DUT:bitflip:BLOCK:PAGE:COUNT");
    out.kind = FaultSpec::BitFlip;
    out.block = BlockOf(f[2], where);
    const uint32_t p = NumberOr(f[3], "page", where);
    if (p >= sim::NandDevice::kPagesPerBlock)
      throw UsageError(where + ": page " + f[3] + " is beyond the block");
    out.page = static_cast<int32_t>(p);
    out.count = NumberOr(f[4], "count", where);
    // The upper limit is one flip for each bit of the page's 16-bit main words.
    if (out.count == 0 || out.count > sim::NandDevice::kMainWords * 16)
      throw UsageError(where + ": count must be 1 to " + std::to_string(sim::NandDevice::kMainWords * 16));
  } else if (kind == "wear") {
    need(4, 4, "DUT:wear:BLOCK:N");
    out.kind = FaultSpec::Wear;
    out.block = BlockOf(f[2], where);
    out.count = NumberOr(f[3], "N", where);
    // Page programs are counted too (N x 64 of them), in 32 bits.
    if (out.count > kMaxWearCycles)
      throw UsageError(where + ": N must be 0 to " + std::to_string(kMaxWearCycles) + " cycles");
  } else if (kind == "stuck-busy") {
    need(2, 2, "DUT:stuck-busy");
    out.kind = FaultSpec::StuckBusy;
  } else if (kind == "absent") {
    need(2, 2, "DUT:absent");
    out.kind = FaultSpec::Absent;
  } else if (kind == "id") {
    need(3, 3, "DUT:id:0xMMDD");
    out.kind = FaultSpec::Id;
    const uint32_t id = NumberOr(f[2], "ID", where);
    if (id > 0xFFFF) throw UsageError(where + ": ID " + f[2] + " is more than two bytes (0xMMDD)");
    out.id = static_cast<uint16_t>(id);
  } else {
    throw UsageError(
        where + ": unknown fault '" + kind +
        "' (known: program-fail, erase-fail, bitflip, wear, stuck-busy, absent, id, stop-after, memfail)");
  }
  return out;
}

// Hex and decimal both work: "0x5" selects DUTs 0 and 2, and "10" is decimal ten, 0xA, which
// selects DUTs 1 and 3.
uint8_t ParseSocketMask(const std::string& text) {
  uint32_t m = 0;
  if (!ParseNumber(text, &m) || m == 0 || m > 0xF)
    throw UsageError("--sockets: '" + text + "' is not a DUT mask from 0x1 to 0xF (bit d = DUT d)");
  return static_cast<uint8_t>(m);
}

// Pages keep the order given and repeats are dropped: "3,1,3" gives 3, 1. The word "all" counts
// only on its own; within a list it fails as a number.
std::vector<uint32_t> ParseOtpPages(const std::string& text) {
  std::vector<uint32_t> pages;
  if (Trim(text) == "all") {
    for (uint32_t k = 0; k < kOtpPages; ++k) pages.push_back(k);
    return pages;
  }
  const std::string where = "--otp '" + text + "'";
  // Split returns nothing for an empty text, so without this check the result would be an empty
  // list and no error.
  if (Trim(text).empty()) throw UsageError(where + ": no OTP page given ('all' or K1,K2,...)");
  for (const std::string& raw : Split(text, ',')) {
    const uint32_t k = NumberOr(Trim(raw), "OTP page", where);
    if (k >= kOtpPages) throw UsageError(where + ": OTP page " + Trim(raw) + " is not one of 0 to 29");
    if (std::find(pages.begin(), pages.end(), k) == pages.end()) pages.push_back(k);
  }
  return pages;
}

// Picks n different blocks from [first, first + range) and returns them in ascending order, the
// set having sorted them and absorbed repeats. mt19937's sequence is fixed by the C++ standard, so
// the same arguments give the same blocks again.
std::vector<uint32_t> RandomBlocks(uint32_t n, uint32_t seed, uint32_t first, uint32_t range) {
  std::mt19937 rng(seed);
  std::set<uint32_t> picked;
  // Without this limit the loop could never end, as the set cannot outgrow the range: n = 9 with
  // first = 10 and range = 4 gives 10 to 13. A range of 0 makes n zero, so the loop is skipped and
  // nothing is divided by zero.
  n = std::min(n, range);
  while (picked.size() < n) picked.insert(first + static_cast<uint32_t>(rng() % range));
  return std::vector<uint32_t>(picked.begin(), picked.end());
}

}  // namespace nandjob
