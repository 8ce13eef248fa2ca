// Device faults on the devices a first job programmed: a later job with a
// bit-flip fault meets flipped bits in what a device holds (a retention
// error), and a worn block fails its erase once its cycles are used up.
// Each socket's dump then holds the image, except where the fault changed
// it.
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

}  // namespace
