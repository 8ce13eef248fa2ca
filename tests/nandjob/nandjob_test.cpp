// nandjob as an operator runs it: the built program with its command line,
// files in a scratch directory, the exit status, the summary, the JSON
// report and raw dumps of the saved devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

using namespace nandjob_test;
namespace fs = std::filesystem;
using nlohmann::json;

// A null field counts as no bad blocks, so the tests can treat a socket without a device and one
// with an empty list alike. In the 0x5 mask test below, the null of an absent socket becomes a
// list of size 0.
std::vector<size_t> Blocks(const json& a) {
  return a.is_null() ? std::vector<size_t>{} : a.get<std::vector<size_t>>();
}

// ---- The main job ----

TEST_F(NandJob, DefaultJobPassesAndEachSocketSkipsItsOwnBadBlocks) {
  // No --image is given, so the job runs on the built-in image, which the report must give as 64
  // blocks. The default set of operations is tested too, since --ops is missing.
  const Outcome o = Run({"run", "--report", Path("report.json").string()});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Skip Bad Blocks"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("result: PASS"), std::string::npos) << o.out;

  const json r = Report();
  EXPECT_EQ(r["scheme"]["number"], 1);
  EXPECT_EQ(r["image"]["blocks"], 64);
  std::vector<std::string> names;
  // The name of each entry is collected, phases such as initialize included, but the result is
  // checked just where the entry is marked as an operation.
  for (const json& op : r["operations"]) {
    names.push_back(op["name"]);
    if (op["operation"] == true) {
      EXPECT_TRUE(op["result"] == 0 || op["result"] == true) << op.dump();
    }
  }
  // The whole list is compared, so an extra phase, a missing one or a changed order fails here.
  // Later tests rely on this order when they pick an operation by its index.
  EXPECT_EQ(names, (std::vector<std::string>{"initialize", "power-up", "id", "erase", "blank", "program",
                                             "verify", "power-down"}));
  EXPECT_TRUE(r["socket_failures"].empty());
  // Filled in the order of the report's socket list, so index 0 and 1 further down are the first
  // two sockets.
  std::vector<std::vector<size_t>> perSocket;
  for (const json& s : r["sockets"]) {
    const std::vector<size_t> factory = Blocks(s["factory_bad"]);
    EXPECT_EQ(factory.size(), 3u);
    EXPECT_EQ(Blocks(s["scan_bad"]), factory) << "the scan finds what the factory marked";
    perSocket.push_back(factory);
  }
  EXPECT_NE(perSocket[0], perSocket[1]) << "each socket has its own bad blocks";
}

// The mask 0x5 is binary 0101, so DUT 0 and DUT 2 hold a device and DUT 1 and DUT 3 are empty. The
// loop below derives its expectations from that.
TEST_F(NandJob, EmptySocketsAreLeftOutAndRandomBadBlocksFollowTheSeed) {
  const std::string image = Write("image.bin", MakeImage(1, 2));
  // Runs the same job with another seed. Each call needs a report name of its own, or a later run
  // would replace the file of an earlier one.
  auto run = [&](const std::string& seed, const std::string& report) {
    const Outcome o = Run({"run", "--image", image, "--ops", "id", "--sockets", "0x5", "--random-bad", "2",
                           "--seed", seed, "--report", Path(report).string()});
    // EXPECT rather than ASSERT: a fatal GoogleTest assertion returns without a value, which does
    // not compile in a lambda that returns the report.
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    return Report(report);
  };
  const json a = run("5", "a.json"), b = run("5", "b.json"), c = run("6", "c.json");
  for (int d = 0; d < kDuts; ++d) {
    const json& s = a["sockets"][d];
    const bool present = d == 0 || d == 2;
    EXPECT_EQ(s["present"], present) << s.dump();
    EXPECT_EQ(Blocks(s["factory_bad"]).size(), present ? 2u : 0u) << s.dump();
    // For an empty socket the scan result has to be null itself, not an empty list: json() builds
    // a null value. The line above is looser, as Blocks() turns null into an empty list.
    EXPECT_EQ(s["scan_bad"], present ? s["factory_bad"] : json()) << s.dump();
    EXPECT_EQ(s["factory_bad"], b["sockets"][d]["factory_bad"]) << "the same seed gives the same blocks";
  }
  // Two sockets of one run must differ although they share the seed, so the seed may not give the
  // same blocks to all sockets. The next line then changes the seed from 5 to 6 and looks at one
  // socket.
  EXPECT_NE(a["sockets"][0]["factory_bad"], a["sockets"][2]["factory_bad"]);
  EXPECT_NE(a["sockets"][0]["factory_bad"], c["sockets"][0]["factory_bad"]);
  EXPECT_TRUE(a["socket_failures"].empty());
}

TEST_F(NandJob, SettingsFileAndBadBlocksOnTwoSocketsGiveTheSkipLayout) {
  const size_t blocks = 4;
  const std::string image = MakeImage(blocks, 7);
  const std::string imagePath = Write("image.bin", image);
  // The text covers the forms a settings file may take: a comment line, an empty line, a
  // hexadecimal value and a decimal one. A parser that trips over one of them fails the job.
  const std::string settings = Write("job.settings",
                                     "# scheme and verify setting for this job\n"
                                     "Bad block handling type = 0x1\n"
                                     "\n"
                                     "Verify After Programming = 0\n");
  const std::string state = Path("state").string();
  // One list per DUT, and it must agree with the --bad options below: 0:1 gives DUT 0 block 1, and
  // 2:2,3 gives DUT 2 blocks 2 and 3. DUT 1 and DUT 3 have none and take the image unshifted.
  const std::vector<std::vector<size_t>> bad = {{1}, {}, {2, 3}, {}};
  // A slice size of 3 does not divide the 4-block image, so the job has to handle a boundary
  // between slices and a remainder of one block. On DUT 0 and DUT 2 the skipped blocks shift the
  // data as well.
  const Outcome o = Run({"run", "--image", imagePath, "--settings", settings, "--bad", "0:1", "--bad",
                         "2:2,3", "--state", state, "--slice-blocks", "3", "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.empty()) << "--quiet prints nothing on success";

  // Wide enough for the furthest shift plus some untouched blocks. Skipping puts DUT 0's logical
  // blocks 0 to 3 in 0, 2, 3 and 4, and DUT 2's in 0, 1, 4 and 5, so blocks 6 and 7 stay free on
  // all sockets.
  const size_t span = 8;
  for (int d = 0; d < kDuts; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    // The last argument of Dump is the last block itself, not one past it: 0 to span - 1 yields 8
    // blocks, as the size check on the next line confirms.
    const std::string dump = Dump(state, d, 0, span - 1);
    ASSERT_EQ(dump.size(), span * kBlockBytes);
    // Marks the physical blocks that took image data. The second loop uses it to pick out the
    // others, which must be either bad or erased.
    std::vector<bool> used(span, false);
    for (size_t l = 0; l < blocks; ++l) {
      const size_t p = SkipTarget(l, bad[d]);
      used[p] = true;
      // The comparison sits inside EXPECT_TRUE, so a mismatch prints the two block numbers and not
      // two whole blocks of binary data.
      EXPECT_TRUE(dump.compare(p * kBlockBytes, kBlockBytes, image, l * kBlockBytes, kBlockBytes) == 0)
          << "logical block " << l << " belongs in physical block " << p;
    }
    for (size_t p = 0; p < span; ++p) {
      if (used[p]) continue;
      const std::string blk = dump.substr(p * kBlockBytes, kBlockBytes);
      const bool isBad = std::find(bad[d].begin(), bad[d].end(), p) != bad[d].end();
      if (isBad) {
        // A page is 2048 data bytes and 64 spare bytes, so offset 2048 is the start of the first
        // page's spare area. Two zero bytes there are the mark, and they must outlast both erase
        // and program.
        EXPECT_EQ(blk.substr(2048, 2), std::string(2, '\0')) << "block " << p << " keeps its bad-block mark";
        // Only the data part of the block's first page is compared. The spare bytes behind it hold
        // the mark and so cannot all be FFh.
        EXPECT_EQ(blk.substr(0, 2048), std::string(2048, '\xFF'))
            << "bad block " << p << " is not programmed";
      } else {
        EXPECT_EQ(blk, std::string(kBlockBytes, '\xFF'))
            << "good block " << p << " beyond the image stays erased";
      }
    }
  }
}

TEST_F(NandJob, ProgramInOneRunVerifyAndReadInTheNext) {
  const std::string image = MakeImage(3, 11);
  const std::string imagePath = Write("image.bin", image);
  const std::string state = Path("state").string();
  // The bad block is given in this run alone. The second run has to learn of it from the saved
  // state, or its verify and read would look for logical block 1 in the wrong place.
  Outcome o = Run({"run", "--image", imagePath, "--bad", "1:1", "--state", state, "--ops",
                   "id,erase,blank,program", "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;

  // The %d in the read-out name stands for the DUT number, so the four sockets give read0.bin to
  // read3.bin, which the loop below opens.
  o = Run({"run", "--image", imagePath, "--state", state, "--ops", "verify,read", "--read-out",
           Path("read%d.bin").string(), "--report", Path("report.json").string(), "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (int d = 0; d < kDuts; ++d)
    EXPECT_TRUE(Slurp(Path("read" + std::to_string(d) + ".bin")) == image)
        << "the data read back from DUT " << d << " is the image";
  EXPECT_EQ(Blocks(Report()["sockets"][1]["factory_bad"]), std::vector<size_t>{1})
      << "bad blocks come with the state";

  // A different image against the same devices fails verify on every socket.
  const std::string other = Write("other.bin", MakeImage(3, 12));
  // The image has the same size and differs only in the seed of its contents, so the failure comes
  // from the data and not from the length.
  o = Run({"run", "--image", other, "--state", state, "--ops", "verify", "--report",
           Path("report2.json").string(), "--quiet"});
  EXPECT_EQ(o.status, 1);
  uint32_t failed = 0;
  const json r2 = Report("report2.json");
  // The masks are joined because the report may cover several sockets with one entry or give an
  // entry to each. Both forms pass as long as the four together are named.
  for (const json& f : r2["socket_failures"]) {
    EXPECT_EQ(f["operation"], "VERIFY");
    failed |= f["dut_mask"].get<uint32_t>();
  }
  // Bits 0 to 3 are DUT 0 to 3, so 0xF means that all four failed. Higher bits are masked out and
  // do not matter here.
  EXPECT_EQ(failed & 0xF, 0xFu);
}

// Program on one FPGA kind, verify and read on another: every path hands
// the same slices to the module and lays the image out the same way.
struct FpgaCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and hold just
  // letters, digits and underscores. The two fields after it are passed to --fpga as they stand.
  const char* name;
  const char* programOn;
  const char* verifyOn;
};

// GoogleTest finds this function by the argument's type and calls it when it prints a parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const FpgaCase& c, std::ostream* os) {
  *os << c.name;
}

// NandJob also serves plain TEST_F tests, so the parameter comes in here through a second base
// class. The same pattern is used for the other parameterized suites below.
class FpgaPaths : public NandJob, public ::testing::WithParamInterface<FpgaCase> {};

TEST_P(FpgaPaths, ImageProgrammedOnOnePathVerifiesAndReadsOnAnother) {
  const FpgaCase& c = GetParam();
  const std::string image = MakeImage(3, 21);
  const std::string imagePath = Write("image.bin", image);
  const std::string state = Path("state").string();
  // Block 1 of DUT 2 is bad, and slices of 2 blocks do not divide the 3-block image, so both paths
  // have to agree on the shift as well as on the cut between slices. The job also verifies on the
  // path that programmed.
  Outcome o =
      Run({"run", "--image", imagePath, "--fpga", c.programOn, "--bad", "2:1", "--slice-blocks", "2",
           "--state", state, "--ops", "erase,program,verify", "--report", Path("program.json").string()});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const json r = Report("program.json");
  // Guards the test itself: the flag must be true for the tidewave kind and false for the others.
  // Otherwise the job could pass over another path and the case would prove nothing.
  EXPECT_EQ(r["tidewave"], std::string(c.programOn) == "tidewave");
  // Neither --bad nor --slice-blocks is repeated. The bad block comes from the state, and the
  // layout must not depend on the slice size that the programming run used.
  o = Run({"run", "--image", imagePath, "--fpga", c.verifyOn, "--state", state, "--ops", "verify,read",
           "--read-out", Path("read%d.bin").string(), "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (int d = 0; d < kDuts; ++d)
    EXPECT_TRUE(Slurp(Path("read" + std::to_string(d) + ".bin")) == image) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FpgaPaths,
                         ::testing::Values(FpgaCase{"StandardThenAccel", "standard", "accel"},
                                           FpgaCase{"AccelThenStandard", "accel", "standard"},
                                           FpgaCase{"TidewaveThenStandard", "tidewave", "standard"},
                                           FpgaCase{"StandardThenTidewave", "standard", "tidewave"}),
                         [](const ::testing::TestParamInfo<FpgaCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(NandJob, ModuleErrorIsReportedAndTheStateStillSaved) {
  // The state directory is named although the job fails, because the last check wants the devices
  // saved after an error too.
  const std::string state = Path("state").string();
  const Outcome o = Run({"run", "--image", Write("image.bin", MakeImage(1, 3)), "--set", "Verify Level=30",
                         "--state", state, "--report", Path("report.json").string()});
  EXPECT_EQ(o.status, 1);
  const json r = Report();
  // Fatal, since the next line takes element 0, and the list must hold exactly one error: the
  // raise may not be reported twice.
  ASSERT_EQ(r["errors"].size(), 1u) << r["errors"].dump();
  const json& e = r["errors"][0];
  EXPECT_EQ(e["code"], 553);
  EXPECT_EQ(e["message"], "Unexpected setting for Verify Level");
  EXPECT_EQ(e["phase"], "initialize");
  // The place of the raise is checked just for being there. Its exact file and line would change
  // with unrelated edits.
  EXPECT_FALSE(e["file"].get<std::string>().empty());
  EXPECT_GT(e["line"].get<int>(), 0);
  EXPECT_NE(o.err.find("error 553"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("not run"), std::string::npos) << "the operations after the error are not run";
  EXPECT_TRUE(fs::exists(fs::path(state) / "nandjob-state.json")) << "the devices are saved all the same";
}

// OTP pages of the built-in job: programmed, read back at their place in
// the image layout, protected, and still there (and refused for
// programming) after the state is saved and reloaded.
TEST_F(NandJob, OtpPagesReadBackInImageLayoutAndStayProtectedAcrossRuns) {
  const std::string state = Path("state").string();
  const std::string readOut = Path("read.bin").string();
  // The first run protects the pages as its last operation, after verify. The runs below start
  // from this state, so their order matters: read first, then the attempt to program.
  Outcome o = Run(
      {"run", "--otp", "0,5", "--ops", "id,erase,blank,program,verify,protect", "--state", state, "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Read goes socket by socket, one read-out each; one socket's (DUT 0) is
  // enough here, the read-out being the size of the OTP layout.
  o = Run({"run", "--otp", "0,5", "--ops", "read", "--sockets", "0x1", "--read-out", readOut, "--state",
           state, "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;

  // 0x21000000 is 553648128 bytes, the same as 4096 blocks of 64 pages of 2112 bytes. The OTP
  // pages thus follow directly behind the main blocks in the read-out.
  constexpr size_t kOtpAt = 0x21000000;
  // Room for all 30 OTP pages is kept although two were selected: 30 times 2112 is 63360 bytes,
  // which makes 553711488 in total. A page can therefore be found by its number alone.
  ASSERT_EQ(fs::file_size(readOut), kOtpAt + 30 * kPageBytes);
  std::ifstream in(readOut, std::ios::binary);
  // Reads one window of the file by seeking to it first, so the calls below may come in any order
  // and the file of over 500 MB is not loaded whole.
  auto at = [&](size_t offset, size_t n) {
    std::string b(n, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(&b[0], static_cast<std::streamsize>(n));
    return b;
  };
  const std::string erasedPage(kPageBytes, '\xFF');
  // The last main page, directly in front of OTP page 0. If the OTP data were placed one page too
  // early, this check would fail.
  EXPECT_EQ(at(kOtpAt - kPageBytes, kPageBytes), erasedPage) << "main blocks beyond the image read as erased";
  EXPECT_NE(at(kOtpAt, kPageBytes), erasedPage) << "OTP page 0 was programmed and read back";
  EXPECT_EQ(at(kOtpAt + kPageBytes, kPageBytes), erasedPage) << "OTP page 1 was not selected";
  EXPECT_NE(at(kOtpAt + 5 * kPageBytes, kPageBytes), erasedPage) << "OTP page 5 was programmed and read back";

  // Verify stands before program on purpose: it shows that the data came back from the state
  // before program is refused. Page 5 alone is selected this time.
  o = Run({"run", "--otp", "5", "--ops", "verify,program", "--state", state, "--report",
           Path("report.json").string(), "--quiet"});
  EXPECT_EQ(o.status, 1) << o.err;
  const json r = Report();
  // Index 2 because initialize and power-up come first in the list even when --ops does not name
  // them.
  EXPECT_EQ(r["operations"][2]["name"], "verify");
  EXPECT_EQ(r["operations"][2]["result"], 0) << "the OTP pages survive the save and reload";
  ASSERT_FALSE(r["socket_failures"].empty());
  // Verify may not add a failure of its own, so all entries must belong to program, and each has
  // to name the four sockets together.
  for (const json& f : r["socket_failures"]) {
    EXPECT_EQ(f["phase"], "program") << f.dump();
    EXPECT_EQ(f["duts"], json::array({0, 1, 2, 3})) << f.dump();
  }
  // The log is converted to a list of strings and searched for an equal element, so the line has
  // to match as a whole, not as a part of a longer one.
  const std::vector<std::string> log = r["event_log"];
  EXPECT_NE(std::find(log.begin(), log.end(), "MT29OTP pages are protected."), log.end());
}

// ---- Faults: the failing socket is reported with its reason and the page
// that failed, on every FPGA kind, and the others are programmed ----

// Factory-bad blocks 1..4040: no room left for a 3-block image.
std::string AllButFewBlocks() {
  // Block 1 is already in the first text, so the loop starts at 2 to put a comma before each
  // further block. The result "0:1,2,...,4040" concerns DUT 0 and leaves its block 0 good, which
  // keeps this case apart from BadBlockZero.
  std::string s = "0:1";
  for (int b = 2; b <= 4040; ++b) s += "," + std::to_string(b);
  return s;
}

// One fault together with all that the job must say of it. The address is either given in full or
// left out with -1 for both block and page, as the test looks at the block alone to decide.
struct FaultCase {
  const char* name;
  std::vector<std::string> args;  // the fault (or the bad blocks) given
  int dut;                        // the failing DUT
  const char* phase;              // where its failure is reported
  const char* op;                 // DEV_OP_E of the report
  int block, page;                // the address reported (-1: not checked)
  // Part of the reason given, per FPGA kind (standard, accel, tidewave).
  std::array<const char*, 3> reason;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

// The order is fixed by two users: an index into this list also selects the text in
// FaultCase::reason, and the suites draw the index from Range(0, 3). A new kind needs a change in
// all three places.
constexpr const char* kFpgaKinds[] = {"standard", "accel", "tidewave"};

// The parameter pairs a fault with an index into kFpgaKinds. The 10 faults and 3 kinds give 30
// tests.
class FaultJob : public NandJob, public ::testing::WithParamInterface<std::tuple<FaultCase, int>> {};

TEST_P(FaultJob, FailingSocketIsReportedWithItsReasonAndTheOthersHoldTheImage) {
  const FaultCase& c = std::get<0>(GetParam());
  const int kind = std::get<1>(GetParam());
  const std::string image = MakeImage(3, 5);
  const std::string state = Path("state").string();
  std::vector<std::string> args = {"run",    "--image",        Write("image.bin", image),
                                   "--fpga", kFpgaKinds[kind], "--state",
                                   state,    "--report",       Path("report.json").string()};
  // The arguments of the case come after the common ones. No --ops is among them, so the default
  // operations run.
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  ASSERT_EQ(o.status, 1) << o.out << o.err;
  const json r = Report();
  ASSERT_FALSE(r["socket_failures"].empty());
  // Several entries are allowed for one fault, but each of them must name the failing DUT alone,
  // with the same phase and operation. An entry that drew in another socket would fail the
  // comparison with the one-element list.
  for (const json& f : r["socket_failures"]) {
    EXPECT_EQ(f["duts"], json::array({c.dut})) << f.dump();
    EXPECT_EQ(f["phase"], c.phase) << f.dump();
    EXPECT_EQ(f["operation"], c.op) << f.dump();
    if (c.block >= 0) {
      EXPECT_EQ(f["block"], c.block) << f.dump();
      EXPECT_EQ(f["page"], c.page) << f.dump();
    }
    // The reason is checked twice. The report must contain the expected part of it, and the
    // summary must then show the full text between ": " and the end of a line, so a shortened
    // reason does not pass.
    const std::string reason = f["reason"];
    EXPECT_NE(reason.find(c.reason[kind]), std::string::npos) << f.dump();
    EXPECT_NE(o.out.find(": " + reason + "\n"), std::string::npos) << "the summary line gives it too\n"
                                                                   << o.out;
  }
  // The address has to reach the reader of the summary too: ProgramFailPage, for example, needs
  // "block 2 page 7" in the output.
  if (c.block >= 0) {
    EXPECT_NE(o.out.find("block " + std::to_string(c.block) + " page " + std::to_string(c.page)),
              std::string::npos)
        << o.out;
  }
  // The text ends with the line break, so nothing may be added behind the counts when the host did
  // not stop the job.
  EXPECT_NE(o.err.find("job failed: 1 socket(s) failed, 0 error(s) raised\n"), std::string::npos) << o.err;
  // Compares in both directions: the failing socket must be marked as failed and the other three
  // must not.
  for (const json& s : r["sockets"]) EXPECT_EQ(s["failed"], s["dut"] == c.dut) << s.dump();
  EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  for (int d = 0; d < kDuts; ++d) {
    if (d == c.dut) continue;
    // Blocks 0 to 2 are compared with the 3-block image directly, without a skip layout. This
    // works because the --bad cases put their bad blocks on the failing DUT, which the loop leaves
    // out.
    EXPECT_TRUE(Dump(state, d, 0, 2) == image) << "DUT " << d << " holds the image";
  }
}

// Entry 0 is the text for program and entry 1 the one for erase. The cases name it three times
// over, as all the kinds must give the same text for a status failure.
const char* const kStatusFail[] = {"program failed (device status)", "erase failed (device status)"};

// The reasons that name Skt4 belong to cases on DUT 0, so the number in the module's text is not
// the DUT number. Only BitFlip expects different texts: the standard kind reports a general one,
// the other two name the block and page.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultJob,
    ::testing::Combine(
        ::testing::Values(FaultCase{"ProgramFail",
                                    {"--fault", "1:program-fail:1"},
                                    1,
                                    "program",
                                    "PROGRAM",
                                    1,
                                    0,
                                    {kStatusFail[0], kStatusFail[0], kStatusFail[0]}},
                          FaultCase{"ProgramFailPage",
                                    {"--fault", "2:program-fail:2:7"},
                                    2,
                                    "program",
                                    "PROGRAM",
                                    2,
                                    7,
                                    {kStatusFail[0], kStatusFail[0], kStatusFail[0]}},
                          // The last page of a block: not the next block's page 0.
                          FaultCase{"ProgramFailLastPage",
                                    {"--fault", "1:program-fail:2:63"},
                                    1,
                                    "program",
                                    "PROGRAM",
                                    2,
                                    63,
                                    {kStatusFail[0], kStatusFail[0], kStatusFail[0]}},
                          FaultCase{"EraseFail",
                                    {"--fault", "3:erase-fail:0"},
                                    3,
                                    "erase",
                                    "ERASE",
                                    0,
                                    0,
                                    {kStatusFail[1], kStatusFail[1], kStatusFail[1]}},
                          FaultCase{"BitFlip",
                                    {"--fault", "0:bitflip:1:3:40"},
                                    0,
                                    "verify",
                                    "VERIFY",
                                    1,
                                    3,
                                    {"data read back differs from the image",
                                     "Verify blk 1 page 3 - fail Skt4", "Verify blk 1 page 3 - fail Skt4"}},
                          FaultCase{"StuckBusy",
                                    {"--fault", "2:stuck-busy"},
                                    2,
                                    "power-up",
                                    "READ",
                                    -1,
                                    -1,
                                    {"device not ready", "device not ready", "device not ready"}},
                          FaultCase{"Absent",
                                    {"--fault", "1:absent"},
                                    1,
                                    "power-up",
                                    "IDCHECK",
                                    -1,
                                    -1,
                                    {"device ID differs", "device ID differs", "device ID differs"}},
                          FaultCase{"WrongId",
                                    {"--fault", "3:id:0x2CDA"},
                                    3,
                                    "power-up",
                                    "IDCHECK",
                                    -1,
                                    -1,
                                    {"device ID differs", "device ID differs", "device ID differs"}},
                          FaultCase{
                              "BadBlockZero",
                              {"--bad", "0:0,5"},
                              0,
                              "power-up",
                              "READ",
                              -1,
                              -1,
                              {"Block 0 is bad on Skt4", "Block 0 is bad on Skt4", "Block 0 is bad on Skt4"}},
                          FaultCase{"TooManyBadBlocks",
                                    {"--bad", AllButFewBlocks()},
                                    0,
                                    "power-up",
                                    "READ",
                                    -1,
                                    -1,
                                    {"To many bad blocks on Skt4", "To many bad blocks on Skt4",
                                     "To many bad blocks on Skt4"}}),
        ::testing::Range(0, 3)),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, int>>& i) {
      // Joins the fault and the kind, as in BitFlip_accel. Either part alone would repeat across
      // the combinations, and GoogleTest requires unique names.
      return std::string(std::get<0>(i.param).name) + "_" + kFpgaKinds[std::get<1>(i.param)];
    });

// A scheme that programs fewer blocks than the image has: the streaming
// path runs the rest of a slice through its ring and copies each page into
// the slice, which the runner lends from the image file. The file and what
// the devices get stay the image.
class SliceWrites : public NandJob, public ::testing::WithParamInterface<int> {};

TEST_P(SliceWrites, ImageFileAndDevicesStayTheImage) {
  // Two blocks of data and two of FFh. The limit of 4094 bad blocks set below leaves 2 of the
  // device's 4096, as many as hold data. The FFh blocks equal erased ones, so the devices can
  // match the image although those blocks are not programmed.
  const std::string image = MakeImage(2, 9) + std::string(2 * kBlockBytes, '\xFF');
  const std::string file = Write("image.bin", image);
  const std::string state = Path("state").string();
  const Outcome o =
      Run({"run", "--image", file, "--fpga", kFpgaKinds[GetParam()], "--ops", "erase,program,verify", "--set",
           "BB: max allowed=4094", "--state", state, "--report", Path("report.json").string()});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_TRUE(Report()["socket_failures"].empty());
  // Read again after the job, because a write into a lent slice that reached the file would alter
  // it without failing the job itself.
  EXPECT_TRUE(Slurp(file) == image) << "the image file is unchanged";
  for (int d = 0; d < kDuts; ++d)
    EXPECT_TRUE(Dump(state, d, 0, 3) == image) << "DUT " << d << " holds the image";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SliceWrites, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(kFpgaKinds[i.param]);
                         });

// ---- What the closing line and the report say of a whole job ----

struct JobCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // The empty text is found in any string, so a passing case needs no branch of its own for this
  // check.
  const char* closing;  // part of stderr ("" when the job passes)
  int socketsFailed;
  // Tested by its first character: "" starts with the terminating zero and counts as not given.
  // The remedy field works the same way, so neither may be a null pointer.
  const char* stoppedIn;  // phase of the host's stop, or ""
  const char* remedy;     // part of the first raise's remedy, or ""
};

void PrintTo(const JobCase& c, std::ostream* os) {
  *os << c.name;
}

class JobOutcome : public NandJob, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobOutcome, ClosingLineCountsSocketsAndNamesStopsAndRemedies) {
  const JobCase& c = GetParam();
  std::vector<std::string> args = {"run", "--image", Write("image.bin", MakeImage(2, 4)), "--report",
                                   Path("report.json").string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  // Fatal, as the report and the texts checked below would say little once the exit status is
  // wrong.
  ASSERT_EQ(o.status, c.status) << o.out << o.err;
  EXPECT_NE(o.err.find(c.closing), std::string::npos) << o.err;
  const json r = Report();
  // Sockets are counted, not reports. A job stopped by the host or ended by a raise can thus have
  // 0 here and still exit with 1.
  EXPECT_EQ(r["totals"]["sockets_failed"], c.socketsFailed) << r["totals"].dump();
  if (*c.stoppedIn) {
    EXPECT_EQ(r["stopped_by_host"]["phase"], c.stoppedIn) << r["stopped_by_host"].dump();
    // How far the job got is not fixed, just that the count does not pass the total.
    EXPECT_LE(r["stopped_by_host"]["blocks_done"], r["stopped_by_host"]["blocks"]);
    EXPECT_NE(o.out.find(std::string("stopped by the host in ") + c.stoppedIn), std::string::npos) << o.out;
  } else {
    EXPECT_TRUE(r["stopped_by_host"].is_null()) << r["stopped_by_host"].dump();
  }
  if (*c.remedy) {
    // Fatal, because the next line reads the first element of the list.
    ASSERT_FALSE(r["errors"].empty());
    EXPECT_NE(r["errors"][0]["remedy"].get<std::string>().find(c.remedy), std::string::npos)
        << r["errors"].dump();
    EXPECT_NE(o.err.find(c.remedy), std::string::npos) << o.err;
  }
  // An operation that switched failing sockets off says how many on its
  // line, whatever the module's result for the others.
  for (const json& op : r["operations"]) {
    // Leaves out the entries for which no such line is expected: phases that are not operations,
    // those that did not run or ended in a raise, and id.
    if (op["operation"] != true || op["ran"] != true || op["raised"] == true || op["name"] == "id") continue;
    const size_t failed = op["failed_duts"].size();
    if (failed == 0) continue;
    // Rebuilds the line as the summary prints it: the name filled up to 12 columns, the result as
    // a number, its name and the count. For verify that means 6 spaces after the name. A name may
    // not be longer than 12 characters, since the subtraction is unsigned.
    const std::string line =
        op["name"].get<std::string>() + std::string(12 - op["name"].get<std::string>().size(), ' ') +
        std::to_string(op["result"].get<int>()) + " " + op["result_name"].get<std::string>() + " (" +
        std::to_string(failed) + " failed)";
    // The line break in front ties the match to the start of a line, so the same words in the
    // middle of another line do not count.
    EXPECT_NE(o.out.find("\n" + line), std::string::npos) << o.out;
  }
  // One type of `result` for every phase, run or not, raised or not.
  for (const json& op : r["operations"]) {
    EXPECT_TRUE(op["result"].is_number_integer()) << op.dump();
    EXPECT_TRUE(op["result_name"].is_string()) << op.dump();
  }
}

// Schemes 11 and 16 appear in pairs. On the streaming path they fail with a remedy, and with that
// remedy applied, "Disable Tidewave" set to 1, the same jobs pass. The pairs thus prove that the
// advice shown to the user works.
INSTANTIATE_TEST_SUITE_P(
    Jobs, JobOutcome,
    ::testing::Values(
        // One report names all four sockets: four sockets failed, not one.
        JobCase{"AllFourFailVerify",
                {"--fault", "0:bitflip:1:2:40", "--fault", "1:bitflip:1:2:40", "--fault", "2:bitflip:1:2:40",
                 "--fault", "3:bitflip:1:2:40"},
                1,
                "job failed: 4 socket(s) failed, 0 error(s) raised",
                4,
                "",
                ""},
        JobCase{"StoppedInErase",
                {"--fault", "stop-after:40"},
                1,
                "; stopped by the host in erase after ",
                0,
                "erase",
                ""},
        JobCase{"StoppedInProgram",
                {"--ops", "program", "--fault", "stop-after:3"},
                1,
                "; stopped by the host in program after ",
                0,
                "program",
                ""},
        JobCase{"StreamingNotForThisScheme",
                {"--fpga", "tidewave", "--set", "Bad block handling type=11"},
                1,
                "TW not compatible with this BBM (set \"Disable Tidewave\" = 1",
                0,
                "",
                "\"Disable Tidewave\" = 1"},
        JobCase{"StreamingOwnPage",
                {"--fpga", "tidewave", "--set", "Bad block handling type=16"},
                1,
                "buf_p != data_pp[0] (the scheme hands a page of its own",
                0,
                "",
                "\"Disable Tidewave\" = 1"},
        // (This image has data in spare word 1, where scheme 16 looks for marks.)
        JobCase{"StreamingOwnPageSwitchedOff",
                {"--fpga", "tidewave", "--set", "Bad block handling type=16", "--set", "Disable Tidewave=1",
                 "--set", "Check BB Marker In DataFile=0"},
                0,
                "",
                0,
                "",
                ""},
        JobCase{"StreamingSwitchedOff",
                {"--fpga", "tidewave", "--set", "Bad block handling type=11", "--set", "Disable Tidewave=1"},
                0,
                "",
                0,
                "",
                ""},
        JobCase{"IdMismatch",
                {"--ops", "id,program", "--fault", "2:id:0x2CDA"},
                1,
                "1 socket(s) failed",
                1,
                "",
                ""}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

// ---- Progress: the header first, then every operation that walks the
// device, a line per tenth when stderr is not a terminal ----

struct ProgressCase {
  // Used as the test's name suffix. The arguments follow the common image of 20 blocks, and the
  // list of operations states which progress lines must appear and in what order.
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> ops;  // operations showing progress, in order; none with --quiet
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class Progress : public NandJob, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, HeaderFirstThenALinePerTenthOfEachOperation) {
  const ProgressCase& c = GetParam();
  // With 20 blocks a tenth is a whole number of blocks, 2, so the ten lines of an operation can be
  // told apart.
  std::vector<std::string> args = {"run", "--image", Write("image.bin", MakeImage(20, 6))};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // The test looks for the progress lines in o.out together with the header, so that it can check
  // which of them comes first.
  const Outcome o = Run(args, 0, true);
  ASSERT_EQ(o.status, 0) << o.out;
  if (c.ops.empty()) {
    EXPECT_EQ(o.out, "") << "--quiet prints nothing";
  } else {
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix.
    EXPECT_EQ(o.out.rfind("nandjob: ", 0), 0u) << "the header comes first:\n" << o.out;
  }
  std::istringstream lines(o.out);
  std::string line;
  // Lines are picked by " blocks/s", which leaves the header and the summary out and keeps the
  // order in which they were printed.
  std::vector<std::string> progress;
  while (std::getline(lines, line))
    if (line.find(" blocks/s") != std::string::npos) progress.push_back(line);
  // Per operation: 9 tenths and the closing line, counting up to the total.
  size_t at = 0;
  for (const std::string& op : c.ops) {
    // Read reads the four sockets in turn.
    const std::string total = op == "erase" ? "4096" : op == "read" ? "80" : "20";
    int shown = 0;
    // Stops at the first line that belongs to another operation. A line out of order therefore
    // shows up as a count other than 10.
    for (; at < progress.size() && progress[at].find("  " + op + " ") == 0; ++at, ++shown) {
      // The first nine lines must estimate the time left. The tenth is the closing line and is not
      // asked for one.
      if (shown < 9) {
        EXPECT_NE(progress[at].find(" s left"), std::string::npos) << progress[at];
      }
      EXPECT_NE(progress[at].find("/" + total + " blocks"), std::string::npos) << progress[at];
    }
    EXPECT_EQ(shown, 10) << op << ":\n" << o.out;
    // Protects the accesses below: if the first operation showed no line, at would still be 0 and
    // at - 1 would wrap around.
    ASSERT_GT(at, 0u);
    EXPECT_NE(progress[at - 1].find("100% "), std::string::npos) << progress[at - 1];
    // The space in front of the number makes it match as a whole, so "120/20" would not pass for
    // "20/20".
    EXPECT_NE(progress[at - 1].find(" " + total + "/" + total + " blocks"), std::string::npos)
        << progress[at - 1];
  }
  // No progress line may be left over. For --quiet the list of operations is empty, so this
  // demands that there was none at all.
  EXPECT_EQ(at, progress.size()) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Progress,
    ::testing::Values(ProgressCase{"DefaultOps", {}, {"erase", "blank", "program", "verify"}},
                      ProgressCase{"ReadOnStandard",
                                   {"--fpga", "standard", "--ops", "erase,program,read"},
                                   {"erase", "program", "read"}},
                      ProgressCase{"Quiet", {"--quiet"}, {}}),
    [](const ::testing::TestParamInfo<ProgressCase>& i) { return std::string(i.param.name); });

// ---- Raises: the text the user is shown, and the board after them ----

// Settings as a settings file: "NAME=VALUE" items.
std::string SettingsText(const std::vector<std::string>& items) {
  // Each item is split at its first '=', so a value may contain another one, but an item without
  // any is not allowed. "Lex: Device ID=0xBC" becomes the line "Lex: Device ID = 0xBC".
  std::string t;
  for (const std::string& i : items) {
    const size_t eq = i.find('=');
    t += i.substr(0, eq) + " = " + i.substr(eq + 1) + "\n";
  }
  return t;
}

// Nine one-block partitions from block 0, as scheme 267's header asks.
std::vector<std::string> NineQmpParts(std::vector<std::string> s) {
  // The names count from 1 and the blocks from 0: partition 1 is block 0 and partition 9 is block
  // 8. Start and End are equal for a length of 1, so End is the last block itself. The list is
  // taken by value and the scheme setting given by the caller stays in front.
  for (int k = 1; k <= 9; ++k) {
    const std::string n = "QMP Partition " + std::to_string(k) + " ";
    s.push_back(n + "Start=" + std::to_string(k - 1));
    s.push_back(n + "End=" + std::to_string(k - 1));
    s.push_back(n + "Length=1");
  }
  return s;
}

// One raise and the state in which it must leave the job. The settings go through a file instead
// of --set, and pagesWritten tells how much of the image the devices may hold afterwards.
struct RaiseCase {
  const char* name;
  std::vector<std::string> settings;
  const char* fpga;
  size_t imageBlocks;
  bool programFirst;  // a clean standard-path job programs the devices, the raise comes in verify
  const char* phase;  // where the raise leaves the job
  int code;
  const char* message;  // how the text shown starts
  const char* also;     // a further part of it ("" for none)
  size_t pagesWritten;  // image pages programmed before the raise (pages 0 on of the image)
};

void PrintTo(const RaiseCase& c, std::ostream* os) {
  *os << c.name;
}

class RaiseJob : public NandJob, public ::testing::WithParamInterface<RaiseCase> {};

// A raise ends the job with exit 1 and one error that says what is wrong;
// after power-up, power-down still reaches every device; the board served every register
// access (the FPGA was back in its defaults), and the devices hold only
// what the job programmed before the raise.
TEST_P(RaiseJob, FailsWithATextAndLeavesTheBoardClean) {
  const RaiseCase& c = GetParam();
  const std::string image = MakeImage(c.imageBlocks, 17);
  const std::string imagePath = Write("image.bin", image);
  const std::string settings = Write("job.settings", SettingsText(c.settings));
  const std::string state = Path("state").string();
  // Filled only when the case programs first. In the other cases the strings stay empty and are
  // not looked at.
  std::vector<std::string> before(kDuts);
  if (c.programFirst) {
    // Same settings but no --fpga, so this job does not take the path under test and has to pass.
    // It must be fatal otherwise, as the verify that follows needs programmed devices.
    const Outcome p = Run({"run", "--image", imagePath, "--settings", settings, "--ops", "erase,program",
                           "--state", state, "--quiet"});
    ASSERT_EQ(p.status, 0) << p.err;
    for (int d = 0; d < kDuts; ++d) before[d] = Dump(state, d, 0, c.imageBlocks - 1);
  }
  // After a programming job only verify runs, so the raise cannot come from an earlier operation.
  // Otherwise the full sequence runs and the phase in the report tells where it stopped.
  const Outcome o = Run({"run", "--image", imagePath, "--settings", settings, "--fpga", c.fpga, "--ops",
                         c.programFirst ? "verify" : "id,erase,blank,program,verify", "--state", state,
                         "--report", Path("report.json").string()});
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  const json r = Report();
  ASSERT_EQ(r["errors"].size(), 1u) << r["errors"].dump();
  const json& e = r["errors"][0];
  EXPECT_EQ(e["phase"], c.phase);
  EXPECT_EQ(e["code"], c.code);
  // Fatal, because the conversion to std::string on the next line throws when the message is null.
  ASSERT_TRUE(e["message"].is_string()) << e.dump();
  const std::string text = e["message"];
  // The message must start with the expected text, while the further part may stand anywhere in
  // it. An empty further part matches any message.
  EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
  EXPECT_NE(text.find(c.also), std::string::npos) << text;
  EXPECT_NE(o.err.find(c.message), std::string::npos) << "the text is shown: " << o.err;
  // A raise is an error of the job as a whole and may not be charged to a socket. The board and
  // the host must not have noted a fault of their own either.
  EXPECT_TRUE(r["socket_failures"].empty()) << r["socket_failures"].dump();
  EXPECT_EQ(r["board_faults"]["count"], 0) << r["board_faults"].dump();
  EXPECT_TRUE(r["host_errors"].empty()) << r["host_errors"].dump();
  // Power-down frames every job the devices were powered up for.
  const json& last = r["operations"].back();
  // A raise in initialize comes before the devices are powered up, so power-down is not demanded
  // there. A raise in power-up itself does demand it.
  if (std::string(c.phase) != "initialize") {
    EXPECT_EQ(last["name"], "power-down");
    EXPECT_TRUE(last["ran"].get<bool>() && !last["raised"].get<bool>()) << last.dump();
  }

  // Starts as erased devices and takes over the first pagesWritten pages of the image. The
  // streaming program case gives 62, so 62 times 2112 or 130944 bytes come from the image and the
  // rest of its 2 blocks stays FFh.
  std::string expected(image.size(), '\xFF');
  std::copy_n(image.begin(), c.pagesWritten * kPageBytes, expected.begin());
  for (int d = 0; d < kDuts; ++d) {
    const std::string now = Dump(state, d, 0, c.imageBlocks - 1);
    // After a verify the devices must equal the dump taken before it, whatever the layout of the
    // scheme is. In the other cases they must equal the expected contents built above.
    EXPECT_TRUE(now == (c.programFirst ? before[d] : expected)) << "DUT " << d;
  }
}

// Shared by two cases, one raising in program and one in verify. The settings must be the same
// there, as both test the one incompatibility at different points of a job.
const std::vector<std::string> kScheme108 = {"Bad block handling type=108",
                                             "MON: Number of Reserved blocks=8"};

// Initialize, power-up, program and verify are all covered. Scheme 267 appears twice: without
// partition settings it stops in power-up, and with nine partitions and a 9-block image it gets as
// far as program. There the mark check fails at block 0, page 0, so no page is written.
INSTANTIATE_TEST_SUITE_P(
    Phases, RaiseJob,
    ::testing::Values(RaiseCase{"InitializeGeometry",
                                {"Bad block handling type=177"},
                                "accel",
                                4,
                                false,
                                "initialize",
                                40,
                                "Skip_MX51 needs pages of 4096 + 224 bytes",
                                "this device has 2048 + 64",
                                0},
                      RaiseCase{"InitializeImageSignature",
                                {"Bad block handling type=134"},
                                "accel",
                                4,
                                false,
                                "initialize",
                                40,
                                "Wrong DPS signature in the data file at block",
                                "expected 0x400DB1B1",
                                0},
                      RaiseCase{"PowerUpHeaderDefaults",
                                {"Bad block handling type=267"},
                                "accel",
                                4,
                                false,
                                "power-up",
                                40,
                                "QMP Partition 1 Start is not set",
                                "",
                                0},
                      RaiseCase{"ProgramStreamingPerSocketPage", kScheme108, "tidewave", 2, false, "program",
                                552, "TW not compatible with this BBM", "", 62},
                      RaiseCase{"VerifyStreamingPerSocketPage", kScheme108, "tidewave", 2, true, "verify",
                                552, "TW not compatible with this BBM", "", 0},
                      RaiseCase{"ProgramImageMarkAccelerated", NineQmpParts({"Bad block handling type=267"}),
                                "accel", 9, false, "program", 553,
                                "Datafile has invalid bad block mark: blk=0, page=0",
                                "\"Check BB Marker In DataFile\" = 0", 0},
                      RaiseCase{"ProgramImageMarkStandard",
                                {"Bad block handling type=222", "Lex: Manufactory ID=0x2C",
                                 "Lex: Device ID=0xBC", "Lex: Number of Reserved blocks=64"},
                                "standard",
                                4,
                                false,
                                "program",
                                553,
                                "Datafile has invalid bad block mark: blk=0, page=0",
                                "\"Check BB Marker In DataFile\" = 0",
                                0}),
    [](const ::testing::TestParamInfo<RaiseCase>& i) { return std::string(i.param.name); });

// Schemes 77 and 262 read their partition list until the first partition
// whose settings are missing and catch the lookup's raise: the job passes,
// the caught raise is a note of the report, and the devices hold the image.
class CaughtRaiseJob : public NandJob, public ::testing::WithParamInterface<int> {};

// Partition 1 is described in full and partition 2 not at all, so the lookup of "Partition 2 ID"
// is the one that fails. Both schemes run with the same settings, which hold what either of them
// needs before that point.
TEST_P(CaughtRaiseJob, IsANoteAndTheJobPasses) {
  const std::string image = MakeImage(4, 23);
  const std::string state = Path("state").string();
  const std::string scheme = std::to_string(GetParam());
  const Outcome o = Run({"run",
                         "--image",
                         Write("image.bin", image),
                         "--set",
                         "Bad block handling type=" + scheme,
                         "--set",
                         "UBA area: Start block=0",
                         "--set",
                         "Unlocked area: Start block=8",
                         "--set",
                         "RBA area: Start block=4016",
                         "--set",
                         "RBA area: Number of blocks=80",
                         "--set",
                         "Partition 1 ID=1",
                         "--set",
                         "Partition 1 Attribute=0",
                         "--set",
                         "Partition 1 Start=0",
                         "--set",
                         "Partition 1 Length=100",
                         "--set",
                         "Partition Table Format start size=0",
                         "--state",
                         state,
                         "--report",
                         Path("report.json").string()});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  const json r = Report();
  EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  // Exactly one note: the list of partitions ends at the first missing one, so no note for a third
  // partition may follow. The code 553 is the same as for an uncaught raise, and the place in the
  // report makes the difference.
  ASSERT_EQ(r["notes"].size(), 1u) << r["notes"].dump();
  EXPECT_EQ(r["notes"][0]["phase"], "initialize");
  EXPECT_EQ(r["notes"][0]["code"], 553);
  EXPECT_EQ(r["notes"][0]["message"], "Missing parameter: Partition 2 ID");
  for (int d = 0; d < kDuts; ++d) EXPECT_TRUE(Dump(state, d, 0, 3) == image) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Schemes, CaughtRaiseJob, ::testing::Values(77, 262),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

// Two faults on the side of the host, not of a device: a stop request and a failed allocation.
// Each job writes its own report, since they must show up differently.
TEST_F(NandJob, HostFaultsStopTheJobWithExitOne) {
  const std::string image = Write("image.bin", MakeImage(2, 9));
  Outcome o =
      Run({"run", "--image", image, "--fault", "stop-after:3", "--report", Path("stop.json").string()});
  EXPECT_EQ(o.status, 1) << o.err;
  bool aborted = false;
  const json stop = Report("stop.json");
  // value() returns the empty text for an entry without a result name, so such entries are passed
  // over. One stopped operation is enough, and the test does not fix which one it is.
  for (const json& op : stop["operations"]) aborted |= op.value("result_name", "") == "ALG_RES_ABORTED";
  EXPECT_TRUE(aborted) << "an operation ends stopped at the host's request";

  o = Run({"run", "--image", image, "--fault", "memfail:1", "--report", Path("mem.json").string()});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_FALSE(Report("mem.json")["errors"].empty()) << "the failed allocation surfaces as a raised error";
}

// ---- Bad input: exit 2, one clear line, no device state written ----

struct BadInputCase {
  // The arguments are a full command line with the subcommand, as some cases concern dump and not
  // run. The message needs to hold just the part that names the cause.
  const char* name;
  std::vector<std::string> args;  // @DIR@ is the scratch directory
  const char* message;            // part of the one-line message
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.name;
}

class BadInput : public NandJob, public ::testing::WithParamInterface<BadInputCase> {
 protected:
  // Overrides the set-up of the base class, so that one has to be called by name, and first: the
  // files below go into the scratch directory. All the cases get the same files, whichever of them
  // they use.
  void SetUp() override {
    NandJob::SetUp();
    Write("image.bin", MakeImage(1, 1));
    // One byte more than a page, 2113 bytes, is the smallest file above one page that breaks the
    // rule of whole pages.
    Write("short.bin", std::string(kPageBytes + 1, '\xFF'));
    // The faulty line is the third and has no '='. The comment above it counts as a line, so the
    // message must say 3 and not 2.
    Write("bad.settings", "Bad block handling type = 1\n# fine so far\nVerify Level 50\n");
    // One page more than the device with its 30 OTP pages, without taking
    // the disk space.
    std::ofstream(Path("huge.bin")).close();
    // resize_file works on an existing file, which is why an empty one is created and closed
    // first.
    fs::resize_file(Path("huge.bin"), kDeviceBytes + 31 * kPageBytes);
    fs::create_directories(Path("imagedir"));
    fs::create_directories(Path("other"));
    // Kind and format are the right ones, so the file is accepted as a device state and the
    // refusal has to come from the device it describes, with 8192 blocks instead of 4096.
    Write("other/nandjob-state.json",
          R"({"kind":"nandjob device state","format":1,"device":{"id":"EC D3 51 95","blocks":8192,)"
          R"("pages_per_block":64,"page_words":2112}})");
    // A directory that is neither empty nor a device state. The program must refuse it and not put
    // its files next to those of someone else.
    fs::create_directories(Path("notstate"));
    Write("notstate/notes.txt", "something else\n");
  }
};

TEST_P(BadInput, ExitsTwoWithAMessageAndWritesNoState) {
  const BadInputCase& c = GetParam();
  std::vector<std::string> args;
  // A copy of each argument, as the placeholder is replaced in place and the case itself is const.
  // Its first occurrence is replaced, and 5 is the length of "@DIR@".
  for (std::string a : c.args) {
    const size_t at = a.find("@DIR@");
    if (at != std::string::npos) a.replace(at, 5, dir_.string());
    args.push_back(a);
  }
  // True when the case brings no --state of its own. A directory is then added, so that the check
  // for unwritten state has something to look for. Cases that test the option itself keep theirs.
  const bool ownState = std::find(c.args.begin(), c.args.end(), "--state") == c.args.end();
  if (ownState) {
    args.push_back("--state");
    args.push_back(Path("state").string());
  }
  // Taken before the run and compared after it: a state that belongs to another device must be
  // left byte for byte as it was.
  const auto before = fs::exists(Path("other")) ? Slurp(Path("other/nandjob-state.json")) : "";
  const Outcome o = Run(args);
  EXPECT_EQ(o.status, 2) << o.out << o.err;
  EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  // One line break in stderr means one line of message, without a usage text or a second error
  // behind it.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_FALSE(fs::exists(Path("state"))) << "no device state written";
  EXPECT_EQ(Slurp(Path("other/nandjob-state.json")), before);
  // The directory with foreign contents exists already, so its existence proves nothing. The test
  // looks for a device file in it instead.
  EXPECT_FALSE(fs::exists(Path("notstate/dut0.nand")));
}

// Where a range is tested, the value lies just past its end: OTP page 30 of 0 to 29, 1000001
// cycles, DUT 4 of 0 to 3. The bit flip case runs verify alone on new devices, so no page has been
// programmed that could hold data to flip.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadInputCase{"MissingSettingsFile", {"run", "--settings", "@DIR@/none.settings"}, "none.settings"},
        BadInputCase{"MalformedSettingsLine", {"run", "--settings", "@DIR@/bad.settings"}, "bad.settings:3:"},
        BadInputCase{"MissingImage", {"run", "--image", "@DIR@/none.bin"}, "none.bin"},
        BadInputCase{"ImageNotWholePages", {"run", "--image", "@DIR@/short.bin"}, "not a whole number of"},
        BadInputCase{"ImageLargerThanDevice", {"run", "--image", "@DIR@/huge.bin"}, "larger than the device"},
        BadInputCase{"ImageIsADirectory", {"run", "--image", "@DIR@/imagedir"}, "imagedir: is a directory"},
        BadInputCase{"BadWithoutBlocks", {"run", "--bad", "1:"}, "no block given"},
        BadInputCase{"OtpPageOutOfRange", {"run", "--otp", "0,30"}, "OTP page 30 is not one of 0 to 29"},
        BadInputCase{"OtpListEmpty", {"run", "--otp", ""}, "no OTP page given"},
        BadInputCase{"ReadOutUnwritable",
                     {"run", "--ops", "read", "--read-out", "@DIR@/imagedir/x/r.bin"},
                     "--read-out: cannot write"},
        BadInputCase{"UnknownOperation", {"run", "--ops", "id,format"}, "unknown operation 'format'"},
        BadInputCase{"UnknownFault", {"run", "--fault", "1:melt"}, "unknown fault 'melt'"},
        BadInputCase{"BitFlipOnAPageNotProgrammed",
                     {"run", "--ops", "verify", "--fault", "0:bitflip:1:3:8"},
                     "block 1 page 3 of DUT 0 holds no data to flip"},
        BadInputCase{"WearWithoutCycles", {"run", "--fault", "2:wear:1"}, "expected DUT:wear:BLOCK:N"},
        BadInputCase{"WearTooManyCycles", {"run", "--fault", "2:wear:1:1000001"}, "N must be 0 to 1000000"},
        BadInputCase{"ReadOutOfSeveralSocketsWithoutDutNumber",
                     {"run", "--ops", "read", "--read-out", "@DIR@/r.bin"},
                     "4 sockets are read, one file each: the name needs %d for the DUT number"},
        BadInputCase{"FaultOnNoSuchDut", {"run", "--fault", "4:absent"}, "DUT '4'"},
        BadInputCase{"StateOfAnotherDevice", {"run", "--state", "@DIR@/other"}, "does not hold this device"},
        BadInputCase{
            "StateDirHoldingSomethingElse", {"run", "--state", "@DIR@/notstate"}, "no nandjob-state.json"},
        BadInputCase{
            "DumpWithoutState", {"dump", "--state", "@DIR@/nothing", "--dut", "0"}, "holds no device state"},
        BadInputCase{"UnknownOption", {"run", "--colour", "blue"}, "--colour"}),
    [](const ::testing::TestParamInfo<BadInputCase>& i) { return std::string(i.param.name); });

// ---- The other subcommands ----

TEST_F(NandJob, SchemesListsTheRegistryAndHelpWorksOnEverySubcommand) {
  // schemes runs without any other argument, so the listing may not need an image, settings or a
  // device state.
  Outcome o = Run({"schemes"});
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Skip Bad Blocks"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("ID=0x 1  FileName=BBMgr_Skip"), std::string::npos) << o.out;
  // Help has to go to standard output with exit 0, for each subcommand by itself, and without the
  // options that the subcommand would need to do its work.
  for (const char* sub : {"run", "dump", "schemes"}) {
    o = Run({sub, "--help"});
    EXPECT_EQ(o.status, 0) << sub;
    EXPECT_NE(o.out.find("--help"), std::string::npos) << sub;
  }
}

}  // namespace
