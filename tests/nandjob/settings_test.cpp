// nandjob's settings as an operator meets them, through the built program:
// settings the module never read are reported, the default scheme is added
// only when no spelling of its name was given, numbers take a sign and a
// trailing comment, a number setting that is not a number is refused with
// its file and line, and `nandjob settings SCHEME` lists what a scheme reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

using namespace nandjob_test;

constexpr size_t kMainBytes = 2048;
constexpr size_t kImageBlocks = 8;

// Whether one line of the text holds every part.
bool HasLine(const std::string& text, const std::vector<std::string>& parts) {
  // Matching goes line by line so that parts scattered over several lines do not count: "Verify
  // Level" on one line and "number" on the next give false. The order of the parts within the line
  // is not checked.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (std::all_of(parts.begin(), parts.end(),
                    [&](const std::string& p) { return line.find(p) != std::string::npos; }))
      return true;
  }
  return false;
}

using Settings = NandJob;

// ---- Jobs ----

struct Unread {
  // An empty didYouMean expects a JSON null in the report, not an empty string.
  std::string name, didYouMean;  // empty: no suggestion
};

struct JobCase {
  const char* name;
  std::string settings;           // the settings file, none when empty
  std::vector<std::string> args;  // after `run`
  int status;
  // Each part is searched for on its own, so the order of the messages is free. @DIR@ stands for
  // the scratch directory, which is known only at run time.
  std::vector<std::string> err;  // parts of standard error
  std::vector<std::string> out;  // parts of the summary
  // Compared by index, so entries go in the order the report gives them and the count must match
  // exactly. An empty list also demands that standard error never says "was not read".
  std::vector<Unread> unread;    // the report's settings_unread
  // Checked for every row, so it stays false wherever the scheme is named. The misspelt name
  // leaves it false as well: that spelling is enough to keep the default from being added.
  bool schemeDefault = false;
  bool image = false;  // program an image and check every device's dump
};

void PrintTo(const JobCase& c, std::ostream* os) {
  *os << c.name;
}

// Scheme 26 has no default for any partition field, so a job must give all sixteen partitions.
// This fills the rest with -1: from 2 it writes 15 partitions of 3 fields, 45 lines.
std::string QmpUnusedFrom(int first) {
  std::string s;
  for (int i = first; i <= 16; ++i)
    for (const char* f : {"Start", "End", "Length"})
      s += "QMP Partition " + std::to_string(i) + " " + f + " = -1\n";
  return s;
}

// Some strings carry deliberate ends. The "\n" after "in this job" shows that no suggestion
// follows the unknown name, and the space in "scheme: 26 " keeps a longer number from matching.
// "12 monkeys" starts with digits yet has to pass, because that setting is text.
const JobCase kJobs[] = {
    {"NoSchemeGivenRunsTheDefaultAndSaysSo", "", {"--ops", "id"}, 0, {}, {"(the runner's default"}, {}, true},
    {"MisspeltSchemeNameIsReportedAndRunsNoScheme",
     "",
     {"--ops", "id", "--set", "Bad Block Handling Type=53"},
     1,
     {"setting 'Bad Block Handling Type' (--set 'Bad Block Handling Type=53') was not read by the module",
      "did you mean 'Bad block handling type'?", "Missing parameter: Bad block handling type"},
     {"scheme: not given"},
     {{"Bad Block Handling Type", "Bad block handling type"}}},
    {"TypoInTheFileNamesFileAndLine",
     "Bad block handling type = 1\nVerfy Level = 3\nNo Such Setting = 1\n",
     {"--ops", "id"},
     0,
     {"setting 'Verfy Level' (@DIR@/job.settings:2) was not read", "did you mean 'Verify Level'?",
      "setting 'No Such Setting' (@DIR@/job.settings:3) was not read by the module in this job\n"},
     {},
     {{"Verfy Level", "Verify Level"}, {"No Such Setting", ""}}},
    {"TrailingCommentsAndMinusOne",
     "Bad block handling type = 26   # partitions\n# a whole line\nQMP Partition 1 Start = 0 #first\n"
     "QMP Partition 1 End = 15\nQMP Partition 1 Length = 8\n" +
         QmpUnusedFrom(2),
     {},
     0,
     {},
     {"scheme: 26 "},
     {},
     false,
     true},
    {"FreeTextStaysText",
     "Bad block handling type = 95\nEPIAInf1 = 12 monkeys\nNumOfPartEntry = 0\nUnlocked area: Start block = "
     "8\n"
     "RBA area: Start block = 4016\nRBA area: Number of blocks = 80\nUBA area: Start block = 0\n"
     "EPIAID = 0\nEPIASize = 0\n",
     {"--ops", "id"},
     0,
     {},
     {},
     {}},
};

class SettingJobs : public Settings, public ::testing::WithParamInterface<JobCase> {};

TEST_P(SettingJobs, UnreadSettingsAreReportedAndNumbersReadAsWritten) {
  const JobCase& c = GetParam();
  std::vector<std::string> args = {"run", "--report", Path("report.json").string(), "--state",
                                   Path("state").string()};
  // Without settings text there is no --settings argument at all, which is what the default-scheme
  // row relies on.
  if (!c.settings.empty()) args.insert(args.end(), {"--settings", Write("job.settings", c.settings)});
  const std::string image = MakeImage(kImageBlocks, 26);
  if (c.image) args.insert(args.end(), {"--image", Write("image.bin", image)});
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  ASSERT_EQ(o.status, c.status) << o.out << o.err;
  // Taken by value because the placeholder is replaced in place; 5 is the length of "@DIR@", and
  // only its first occurrence is replaced.
  for (std::string part : c.err) {
    const size_t at = part.find("@DIR@");
    if (at != std::string::npos) part.replace(at, 5, dir_.string());
    EXPECT_NE(o.err.find(part), std::string::npos) << part << "\n" << o.err;
  }
  for (const std::string& part : c.out)
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
  if (c.unread.empty()) {
    EXPECT_EQ(o.err.find("was not read"), std::string::npos) << o.err;
  }

  // The report is parsed for failed jobs too, so a job that ends with status 1 must still have
  // written it.
  const json r = json::parse(Slurp(Path("report.json")));
  EXPECT_EQ(r["scheme"]["default"], c.schemeDefault);
  // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(r["settings_unread"].size(), c.unread.size()) << r["settings_unread"].dump();
  for (size_t i = 0; i < c.unread.size(); ++i) {
    const json& u = r["settings_unread"][i];
    EXPECT_EQ(u["name"], c.unread[i].name);
    if (c.unread[i].didYouMean.empty())
      EXPECT_TRUE(u["did_you_mean"].is_null()) << u.dump();
    else
      EXPECT_EQ(u["did_you_mean"], c.unread[i].didYouMean);
  }
  if (!c.image) return;
  // No factory-bad blocks: image block l on block l of every device.
  for (int d = 0; d < 4; ++d) {
    const std::string file = Path("dut" + std::to_string(d)).string();
    // Each dump is a separate run on the saved state, so the data must have reached the state
    // directory and not just the job's memory. With 8 image blocks the range is "0-7", and
    // comparing whole files also catches a dump of the wrong length.
    ASSERT_EQ(Run({"dump", "--state", Path("state").string(), "--dut", std::to_string(d), "--blocks",
                   "0-" + std::to_string(kImageBlocks - 1), "--out", file})
                  .status,
              0);
    EXPECT_TRUE(Slurp(file) == image) << "DUT " << d << " does not hold the image";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingJobs, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<JobCase>& i) { return i.param.name; });

// ---- Refused before any device state is written ----

struct RefusedCase {
  const char* name;
  std::string settings;  // the settings file, none when empty
  std::vector<std::string> args;
  // Matched as a substring, so a row can start at "job.settings:2" and leave out the directory in
  // front of it.
  std::string message;  // part of the one line on standard error
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

// The rows wrap this in std::string because two C strings cannot be joined with +.
const char* const kIsNotANumber = " is not a number";

const RefusedCase kRefused[] = {
    {"EmptyNumber",
     "Bad block handling type = 1\nVerify Level =\n",
     {"run"},
     "job.settings:2: setting 'Verify Level': value ''" + std::string(kIsNotANumber)},
    {"HexWithoutDigits",
     "Bad block handling type = 1\nVerify Level = 0x\n",
     {"run"},
     "job.settings:2: setting 'Verify Level': value '0x'" + std::string(kIsNotANumber)},
    {"CommentForAValue",
     "Bad block handling type = 1\nVerify Level = # later\n",
     {"run"},
     "job.settings:2: setting 'Verify Level': value ''" + std::string(kIsNotANumber)},
    {"SchemeNotANumber",
     "Bad block handling type = abc\n",
     {"run"},
     "job.settings:1: setting 'Bad block handling type': value 'abc'" + std::string(kIsNotANumber)},
    {"NumberPast32Bits",
     "Verify Level = 4294967296\n",
     {"run"},
     "job.settings:1: setting 'Verify Level': value '4294967296' does not fit in 32 bits"},
    {"NegativePast32Bits",
     "Verify Level = -2147483649\n",
     {"run"},
     "job.settings:1: setting 'Verify Level': value '-2147483649' does not fit in 32 bits"},
    {"LineWithoutEquals",
     "Bad block handling type = 1\n\nVerify Level 3\n",
     {"run"},
     "job.settings:3: expected 'name = value'"},
    {"SetNotANumber",
     "",
     {"run", "--set", "Verify Level=x1"},
     "--set 'Verify Level=x1': setting 'Verify Level': value 'x1'" + std::string(kIsNotANumber)},
    {"UnknownSubcommand", "", {"frob"}, "unknown subcommand 'frob'"},
    {"SettingsOfNoScheme", "", {"settings", "9999"}, "no scheme 9999"},
    {"SettingsOfNotANumber",
     "",
     {"settings", "1", "--set", "Verify Level=abc"},
     "setting 'Verify Level': value 'abc'" + std::string(kIsNotANumber)},
};

class RefusedSettings : public Settings, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettings, ExitTwoNamingFileLineAndSettingAndNoStateWritten) {
  const RefusedCase& c = GetParam();
  std::vector<std::string> args = c.args;
  if (!c.settings.empty()) args.insert(args.end(), {"--settings", Write("job.settings", c.settings)});
  // Only `run` is given a state directory here; the other subcommands get their row's arguments
  // unchanged. Every row needs at least the subcommand, since args[0] is read without a check.
  if (args[0] == "run") args.insert(args.end(), {"--state", Path("state").string()});
  const Outcome o = Run(args);
  // Status 2 sets a refusal apart from a job that started and failed, which ends with 1.
  EXPECT_EQ(o.status, 2) << o.out << o.err;
  EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  // Exactly one newline means the refusal is a single line, with no further messages after it.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  // The directory may hold the job's lock file, but no device state.
  EXPECT_FALSE(fs::exists(Path("state/nandjob-state.json"))) << "no device state written";
  EXPECT_FALSE(fs::exists(Path("state/dut0.nand"))) << "no device state written";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSettings, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return i.param.name; });

// ---- nandjob settings SCHEME ----

struct ListCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::vector<std::string>> lines;  // each: parts of one line
};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

// Builds 50 expectations: two for the scheme itself and 48 for the fields of sixteen partitions.
// The space after the partition number keeps "QMP Partition 1 " from being satisfied by the line
// of partition 10.
std::vector<std::vector<std::string>> QmpLines() {
  std::vector<std::vector<std::string>> lines = {{"scheme 26 \"", "reads these settings"},
                                                 {"Bad block handling type", "number", "26"}};
  for (int i = 1; i <= 16; ++i)
    for (const char* f : {"Start", "End", "Length"})
      lines.push_back(
          {"QMP Partition " + std::to_string(i) + " " + f + " ", "number", "required: no default"});
  return lines;
}

// A given -1 is listed with its 32-bit pattern, 0xFFFFFFFF. In the last row initialize stops with
// error 553, yet the command must still list the settings and exit 0.
const ListCase kLists[] = {
    // Every partition name, although each missing one stops initialisation.
    {"QmpPartitionNames", {"settings", "26"}, QmpLines()},
    {"GivenValuesAndDefaults",
     {"settings", "1", "--set", "Verify Level=-1"},
     {{"Verify Level", "number", "-1 (0xFFFFFFFF)"},
      {"Error bits allowed in one page", "number", "not set: the module's own default"}}},
    {"FreeTextIsListedAsText",
     {"settings", "95", "--set", "EPIAInf1=12 monkeys", "--set", "RBA area: Number of blocks=80"},
     {{"EPIAInf1", "text", "12 monkeys"},
      {"NumOfPartEntry", "number", "required"},
      {"note: initialize stopped with error 553"}}},
};

class SchemeSettings : public Settings, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SchemeSettings, ListsWhatTheSchemeReads) {
  const ListCase& c = GetParam();
  const Outcome o = Run(c.args);
  ASSERT_EQ(o.status, 0) << o.err;
  // Each group of parts is looked up in the whole output, so the order of the listing is free and
  // additional lines do no harm.
  for (const std::vector<std::string>& parts : c.lines) {
    // Joined only for the failure message, to show which group of parts found no line.
    std::string all;
    for (const std::string& p : parts) all += "[" + p + "]";
    EXPECT_TRUE(HasLine(o.out, parts)) << all << "\n" << o.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemeSettings, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<ListCase>& i) { return i.param.name; });

}  // namespace
