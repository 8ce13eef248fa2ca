// Later jobs on the devices a first job programmed: one with a bit-flip
// fault meets flipped bits in what a device holds (a retention error), a
// worn block fails its erase and its program once its cycles are used up,
// and read reads
// each socket into a read-out of its own. Each socket's dump or read-out
// then holds the image, except where the fault changed it. A verify without
// --image compares with the image the state records.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

using namespace nandjob_test;

struct SavedFaultCase {
  const char* name;
  std::vector<std::string> args;  // added to the second job's
  int status;
  unsigned failing;       // DUT mask of the socket failures
  const char* failureOp;  // their operation
  int flippedDut;         // the DUT whose stored bits flip; -1 none
  size_t flippedBits;     // how many, all in block 1 page 3
};

void PrintTo(const SavedFaultCase& c, std::ostream* os) {
  *os << c.name;
}

const SavedFaultCase kCases[] = {
    {"BitFlipsFailVerify", {"--ops", "verify", "--fault", "1:bitflip:1:3:8"}, 1, 0x2, "VERIFY", 1, 8},
    {"BitFlipsWithinTheAllowance",
     {"--ops", "verify", "--fault", "1:bitflip:1:3:8", "--set", "Error bits allowed in one page=8"},
     0,
     0,
     nullptr,
     1,
     8},
    {"BitFlipsBeyondTheAllowance",
     {"--ops", "verify", "--fault", "1:bitflip:1:3:8", "--set", "Error bits allowed in one page=7"},
     1,
     0x2,
     "VERIFY",
     1,
     8},
    // Block 1 was erased once by the first job.
    {"WornBlockFailsItsErase",
     {"--ops", "erase,program,verify", "--fault", "2:wear:1:1"},
     1,
     0x4,
     "ERASE",
     -1,
     0},
    {"WearNotYetReached", {"--ops", "erase,program,verify", "--fault", "2:wear:1:2"}, 0, 0, nullptr, -1, 0},
    // ... and programmed once over (64 pages): a second program of it fails.
    {"WornBlockFailsItsProgram",
     {"--ops", "program,verify", "--fault", "2:wear:1:1"},
     1,
     0x4,
     "PROGRAM",
     -1,
     0},
};

class SavedStateFault : public SavedStateJob, public ::testing::WithParamInterface<SavedFaultCase> {};

TEST_P(SavedStateFault, LaterJobMeetsTheFaultAndEachDumpShowsIt) {
  const SavedFaultCase& c = GetParam();
  std::vector<std::string> args =
      Expand({"run", "--image", "@DIR@/image.bin", "--settings", "@DIR@/job.settings", "--state",
              "@DIR@/saved", "--report", "@DIR@/report.json", "--quiet"});
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  ASSERT_EQ(o.status, c.status) << o.out << o.err;
  const json r = Report();
  unsigned failed = 0;
  for (const json& f : r["socket_failures"]) {
    EXPECT_EQ(f["operation"], c.failureOp) << f.dump();
    failed |= f["dut_mask"].get<unsigned>();
  }
  EXPECT_EQ(failed, c.failing);

  for (int d = 0; d < kDuts; ++d) {
    if (((c.failing >> d) & 1u) && d != c.flippedDut) continue;
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::string dump = Dump(Path("saved").string(), d, 0, kImageBlocks - 1);
    ASSERT_EQ(dump.size(), image_.size());
    for (size_t b = 0; b < kImageBlocks; ++b) {
      for (size_t p = 0; p < kPagesPerBlock; ++p) {
        const size_t at = (b * kPagesPerBlock + p) * kPageBytes;
        size_t bits = 0;
        for (size_t i = 0; i < kPageBytes; ++i)
          bits += std::bitset<8>(static_cast<unsigned char>(dump[at + i] ^ image_[at + i])).count();
        const size_t want = d == c.flippedDut && b == 1 && p == 3 ? c.flippedBits : 0;
        EXPECT_EQ(bits, want) << "block " << b << " page " << p;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedStateFault, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SavedFaultCase>& i) { return i.param.name; });

// Read goes socket by socket: one read-out per socket read, each holding
// what that socket's device holds.
struct ReadOutCase {
  const char* name;
  std::vector<std::string> args;  // added to the read job's
  const char* readOut;            // the --read-out name, in the scratch directory
  unsigned sockets;               // the sockets read
  int flippedDut;                 // the DUT whose block 1 page 3 has flipped bits; -1 none
  size_t flippedBits;
};

void PrintTo(const ReadOutCase& c, std::ostream* os) {
  *os << c.name;
}

const ReadOutCase kReadOuts[] = {
    {"EverySocketItsOwnFile", {}, "read%d.bin", 0xF, -1, 0},
    {"FlippedBitsOnOneSocket", {"--fault", "2:bitflip:1:3:5"}, "read%d.bin", 0xF, 2, 5},
    {"OneSocketOneName", {"--sockets", "0x2"}, "read.bin", 0x2, -1, 0},
};

class PerSocketRead : public SavedStateJob, public ::testing::WithParamInterface<ReadOutCase> {};

TEST_P(PerSocketRead, EachReadOutHoldsItsSocketsData) {
  const ReadOutCase& c = GetParam();
  std::vector<std::string> args = Expand(
      {"run", "--image", "@DIR@/image.bin", "--settings", "@DIR@/job.settings", "--state", "@DIR@/saved",
       "--ops", "read", "--read-out", "@DIR@/" + std::string(c.readOut), "--report", "@DIR@/report.json"});
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const json r = Report();
  std::vector<int> read;
  for (const json& rd : r["read_outs"]) {
    const int d = rd["dut"];
    read.push_back(d);
    EXPECT_EQ(rd["socket"], 4 - d);
    EXPECT_EQ(rd["result"], 0);
    const std::string file =
        Path(c.sockets == 0xF ? "read" + std::to_string(d) + ".bin" : c.readOut).string();
    EXPECT_EQ(rd["file"], file);
    EXPECT_NE(o.out.find("read: socket " + std::to_string(4 - d) + " (DUT " + std::to_string(d) +
                         ") ok, written to " + file),
              std::string::npos)
        << o.out;
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::string back = Slurp(file);
    ASSERT_EQ(back.size(), image_.size());
    for (size_t p = 0; p < kImageBlocks * kPagesPerBlock; ++p) {
      size_t bits = 0;
      for (size_t i = p * kPageBytes; i < (p + 1) * kPageBytes; ++i)
        bits += std::bitset<8>(static_cast<unsigned char>(back[i] ^ image_[i])).count();
      const size_t want = d == c.flippedDut && p == kPagesPerBlock + 3 ? c.flippedBits : 0;
      EXPECT_EQ(bits, want) << "page " << p;
    }
  }
  std::vector<int> want;
  for (int d = 0; d < kDuts; ++d)
    if ((c.sockets >> d) & 1u) want.push_back(d);
  EXPECT_EQ(read, want) << "each socket read once, in DUT order";
}

INSTANTIATE_TEST_SUITE_P(Cases, PerSocketRead, ::testing::ValuesIn(kReadOuts),
                         [](const ::testing::TestParamInfo<ReadOutCase>& i) { return i.param.name; });

// Verify without --image on saved devices compares with the image their
// state records; when that is unknown, gone or changed the job is refused
// (exit 2) and the state stays as it was.
struct RecordedImageCase {
  const char* name;
  std::vector<std::string> before;  // a job run first (@DIR@ the scratch directory); empty: none
  // Unrecorded: the manifest as saved before the image was recorded.
  enum { Keep, Change, Remove, Unrecorded } image;
  int status;
  const char* message;                 // part of the refusal
  std::vector<std::string> args = {};  // added to the verify job's
};

void PrintTo(const RecordedImageCase& c, std::ostream* os) {
  *os << c.name;
}

const RecordedImageCase kRecorded[] = {
    {"RecordedImageVerifies", {}, RecordedImageCase::Keep, 0, nullptr},
    {"BuiltInPatternVerifies",
     {"run", "--state", "@DIR@/saved", "--quiet"},
     RecordedImageCase::Keep,
     0,
     nullptr},
    {"ImageChangedSince",
     {},
     RecordedImageCase::Change,
     2,
     "the image programmed, @DIR@/image.bin, has changed since"},
    {"ImageGone", {}, RecordedImageCase::Remove, 2, "the image programmed, @DIR@/image.bin, is gone"},
    {"SavedBeforeImagesWereRecorded",
     {},
     RecordedImageCase::Unrecorded,
     2,
     "needs --image: the state does not record which image was programmed"},
    // Such a state still loads: with --image it verifies.
    {"SavedBeforeImagesWereRecordedWithImage",
     {},
     RecordedImageCase::Unrecorded,
     0,
     nullptr,
     {"--image", "@DIR@/image.bin"}},
    {"ErasedSince",
     {"run", "--state", "@DIR@/saved", "--ops", "erase", "--quiet"},
     RecordedImageCase::Keep,
     2,
     "needs --image: the state does not record which image was programmed"},
};

class RecordedImage : public SavedStateJob, public ::testing::WithParamInterface<RecordedImageCase> {};

TEST_P(RecordedImage, VerifyWithoutImageUsesTheRecordedOneOrIsRefused) {
  const RecordedImageCase& c = GetParam();
  if (!c.before.empty()) {
    const Outcome o = Run(Expand(c.before));
    ASSERT_EQ(o.status, 0) << o.err;
  }
  if (c.image == RecordedImageCase::Change) Write("image.bin", MakeImage(kImageBlocks, 42));
  if (c.image == RecordedImageCase::Remove) fs::remove(Path("image.bin"));
  if (c.image == RecordedImageCase::Unrecorded) {
    json m = json::parse(Slurp(Path("saved/nandjob-state.json")));
    ASSERT_EQ(m.erase("image"), 1u);
    Write("saved/nandjob-state.json", m.dump(2) + "\n");
  }
  const auto before = Snapshot();
  std::vector<std::string> args = {"run",    "--state",  "@DIR@/saved",      "--ops",
                                   "verify", "--report", "@DIR@/report.json"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(Expand(args));
  ASSERT_EQ(o.status, c.status) << o.out << o.err;
  if (c.status == 2) {
    EXPECT_NE(o.err.find(Expand({c.message})[0]), std::string::npos) << o.err;
    EXPECT_TRUE(Snapshot() == before) << "the state is left as it was";
    return;
  }
  const json r = Report();
  EXPECT_EQ(r["operations"][2]["name"], "verify");
  EXPECT_EQ(r["operations"][2]["result"], 0);
  EXPECT_TRUE(r["socket_failures"].empty()) << r["socket_failures"].dump();
  EXPECT_EQ(r["image"]["built_in"], !c.before.empty());
  if (c.before.empty()) {
    EXPECT_EQ(r["image"]["source"], Path("image.bin").string());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordedImage, ::testing::ValuesIn(kRecorded),
                         [](const ::testing::TestParamInfo<RecordedImageCase>& i) { return i.param.name; });

}  // namespace
