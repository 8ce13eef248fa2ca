// What one `nandjob run` is asked to do, and the parsers that turn the
// command line and the settings file into it. Every parser throws
// UsageError with a one-line message naming the offending file, line or
// option; main turns that into exit status 2 before any device is touched.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nandjob {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One job setting. Every value is available as text; values that read as
// a decimal, negative decimal (32-bit two's complement) or 0x-hex number
// are available as that number too.
struct SettingValue {
  bool hasNumber = false;
  uint32_t number = 0;
  std::string text;
};
struct Setting {
  std::string name;
  SettingValue value;
  std::string where;  // "FILE:LINE" or "--set '...'"; empty for the runner's own
};

enum class Op { Id, Erase, Blank, Program, Verify, Read, Protect };
const char* OpName(Op op);

enum class FpgaKind { Standard, Accel, Tidewave };
const char* FpgaKindName(FpgaKind k);

struct FaultSpec {
  enum Kind { ProgramFail, EraseFail, BitFlip, Wear, StuckBusy, Absent, Id, StopAfter, MemFail };
  Kind kind = ProgramFail;
  int dut = -1;  // -1 for the host faults
  uint32_t block = 0;
  int32_t page = -1;
  uint32_t count = 0;  // bit flips, wear cycles, or N of stop-after / memfail
  uint16_t id = 0;     // manufacturer << 8 | device
  std::string text;    // as given
};

constexpr int kDuts = 4;
// Enough for the schemes that keep whole blocks of every socket there.
constexpr uint32_t kDefaultWorkSpaceBytes = 32u << 20;

struct JobSpec {
  std::string imagePath;  // empty: the built-in pattern image
  std::vector<Setting> settings;
  std::vector<Op> ops;
  FpgaKind fpga = FpgaKind::Accel;
  uint32_t sliceBlocks = 16;
  // Bytes of host work space the schemes may ask for (the device database's
  // value on a real programmer).
  uint32_t workSpaceBytes = kDefaultWorkSpaceBytes;
  std::array<std::vector<uint32_t>, kDuts> bad;  // from --bad
  bool badGiven = false;
  uint32_t randomBad = 0;
  uint32_t seed = 1;
  bool randomGiven = false;
  uint8_t sockets = 0x0F;
  std::vector<FaultSpec> faults;
  std::string stateDir;
  std::string readOut;
  std::string reportPath;
  bool quiet = false;
  std::vector<uint32_t> otpPages;  // from --otp: OTP pages 0..29 to select

  bool HasOp(Op op) const;
  const SettingValue* FindSetting(const std::string& name) const;
};

// The read-out file of one DUT: every "%d" of the --read-out name replaced
// by the DUT number.
std::string ReadOutPath(const std::string& pattern, int dut);
// The read-out files of the job's sockets (one name when the pattern has no
// "%d"). UsageError when several sockets are read into one name.
std::vector<std::string> ReadOutPaths(const JobSpec& spec);

// Strict unsigned 32-bit number: decimal or 0x-hex, nothing else.
bool ParseNumber(const std::string& text, uint32_t* out);
// A setting's number: as ParseNumber, or a negative decimal down to
// -2147483648 taken as its 32-bit two's complement (-1 is 0xFFFFFFFF).
bool ParseSettingNumber(const std::string& text, uint32_t* out);
// Whether two setting names are the same but for letter case and spaces.
bool SameSpelling(const std::string& a, const std::string& b);

// Adds or replaces a setting (later ones win, the first position stays).
void SettingPut(std::vector<Setting>& settings, const std::string& name, const std::string& value,
                const std::string& where = "");
// "name = value" lines; blank lines, lines starting with '#' and a '#'
// after a blank in the value (a trailing comment) are skipped.
void ParseSettingsFile(const std::string& path, std::vector<Setting>& settings);
// One --set 'NAME=VALUE'.
void ParseSetOption(const std::string& arg, std::vector<Setting>& settings);
std::vector<Op> ParseOps(const std::string& list);
FpgaKind ParseFpga(const std::string& name);
// One --bad DUT:B1,B2,...
void ParseBadOption(const std::string& arg, std::array<std::vector<uint32_t>, kDuts>& bad);
FaultSpec ParseFault(const std::string& spec);
uint8_t ParseSocketMask(const std::string& text);
// One --otp: 'all' or a list of OTP pages K1,K2,... (0..29).
std::vector<uint32_t> ParseOtpPages(const std::string& text);

// N distinct blocks in [first, first + range), drawn from seed; the same
// seed gives the same blocks on every platform.
std::vector<uint32_t> RandomBlocks(uint32_t n, uint32_t seed, uint32_t first, uint32_t range);

}  // namespace nandjob
