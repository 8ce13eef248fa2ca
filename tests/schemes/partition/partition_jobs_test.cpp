// One job per partition template family through nandjob, as an operator
// runs it: a settings file with a partition layout, an image, bad blocks on
// several sockets; program and verify pass, and each socket's raw dump holds
// every partition's image blocks on that socket's good blocks of the
// partition, in order, with every other block erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

namespace fs = std::filesystem;
using nandjob_test::MakeImage;
using nandjob_test::Slurp;

using nandjob_test::kBlockBytes;
using nandjob_test::kPageBytes;
using nandjob_test::kPagesPerBlock;
constexpr size_t kImageBlocks = 16;
constexpr size_t kDumpBlocks = 18;

struct Part {
  size_t start, end, len;
};
// Three partitions over the image's 16 blocks.
const std::vector<Part> kParts = {{0, 3, 3}, {4, 9, 4}, {10, 15, 5}};

enum class Style { Qmp, Smp };

struct JobCase {
  const char* name;
  unsigned scheme;
  Style style;
  std::vector<std::vector<size_t>> bad;  // per DUT
  unsigned failingDuts;                  // reported by the scheme at power-up
  bool bootCopies = false;               // every block of partition 1 holds image block 0
};

void PrintTo(const JobCase& c, std::ostream* os) {
  *os << c.name;
}

// DUT 0: a bad block in partition 1; DUT 1: partition 2 exactly full; DUT 2:
// bad blocks on both sides of the partition 2/3 boundary; DUT 3: none.
const std::vector<std::vector<size_t>> kBad = {{1}, {4, 5}, {9, 10}, {}};

const JobCase kCases[] = {
    {"QualcommMPF", 26, Style::Qmp, kBad, 0},
    {"GenericMPF", 116, Style::Qmp, kBad, 0},
    {"SkipPartition", 66, Style::Smp, kBad, 0},
    // Same layouts under the other numbers: the template's BRCM twin, the
    // generic twin, the paired copy (its default range lies beyond these
    // partitions) and the copy that keeps the host's selection in gaps.
    {"QmpBrcm", 231, Style::Qmp, kBad, 0},
    {"XLoaderSkip", 114, Style::Qmp, kBad, 0},
    {"SkipPartitionV21", 215, Style::Smp, kBad, 0},
    {"SkipPartitionNoOmap", 149, Style::Smp, kBad, 0},
    // The copy that takes its first image block from the host work space.
    {"SkipPartitionOmap", 120, Style::Smp, kBad, 0, true},
    // DUT 2 one block short in partition 3: reported and dropped, the others
    // still pass their layout.
    {"QualcommMPFShortSocket", 26, Style::Qmp, {{1}, {4, 5}, {10, 11}, {}}, 0x4},
};

std::string Settings(const JobCase& c) {
  std::ostringstream s;
  s << "Bad block handling type = " << c.scheme << "\n";
  if (c.style == Style::Qmp) {
    for (size_t i = 0; i < 16; ++i) {
      const bool used = i < kParts.size();
      const std::string n = "QMP Partition " + std::to_string(i + 1);
      s << n << " Start = " << (used ? std::to_string(kParts[i].start) : "0xFFFFFFFF") << "\n";
      s << n << " End = " << (used ? std::to_string(kParts[i].end) : "0xFFFFFFFF") << "\n";
      s << n << " Length = " << (used ? std::to_string(kParts[i].len) : "0xFFFFFFFF") << "\n";
    }
  } else {
    s << "SMP Partition Number = " << kParts.size() << "\n";
    for (size_t i = 0; i < kParts.size(); ++i) {
      const std::string n = "SMP Partition " + std::to_string(i + 1);
      s << n << " Start = " << kParts[i].start * kPagesPerBlock << "\n";
      s << n << " End = " << kParts[i].end * kPagesPerBlock + kPagesPerBlock - 1 << "\n";
      s << n << " Length = " << kParts[i].len * kPagesPerBlock << "\n";
    }
  }
  return s.str();
}

class PartitionJobs : public nandjob_test::NandJob, public ::testing::WithParamInterface<JobCase> {
 protected:
  // nandjob with args; standard output and error, in the order written, in out.
  int Run(const std::vector<std::string>& args, std::string* out) const {
    const nandjob_test::Outcome o = NandJob::Run(args, 0, true);
    *out = o.out;
    return o.status;
  }
};

TEST_P(PartitionJobs, ProgramAndVerifyLayEachPartitionOnItsGoodBlocks) {
  const JobCase& c = GetParam();
  const std::string image = MakeImage(kImageBlocks, 0x5EED + c.scheme);
  const std::string imagePath = Write("image.bin", image);
  const std::string settings = Write("job.settings", Settings(c));
  const std::string state = (dir_ / "state").string();
  const std::string report = (dir_ / "report.json").string();

  std::vector<std::string> args = {
      "run",     "--image", imagePath,  "--settings", settings,         "--ops", "id,erase,program,verify",
      "--state", state,     "--report", report,       "--slice-blocks", "5"};
  for (size_t d = 0; d < c.bad.size(); ++d) {
    if (c.bad[d].empty()) continue;
    std::string list;
    for (size_t b : c.bad[d]) list += (list.empty() ? "" : ",") + std::to_string(b);
    args.push_back("--bad");
    args.push_back(std::to_string(d) + ":" + list);
  }
  std::string out;
  const int status = Run(args, &out);
  ASSERT_EQ(status, c.failingDuts == 0 ? 0 : 1) << out;

  const nlohmann::json r = nlohmann::json::parse(Slurp(report));
  EXPECT_EQ(r["scheme"]["number"], c.scheme);
  unsigned failed = 0;
  for (const nlohmann::json& f : r["socket_failures"]) {
    EXPECT_EQ(f["operation"], "READ") << f.dump();
    failed |= f["dut_mask"].get<unsigned>();
  }
  EXPECT_EQ(failed, c.failingDuts) << out;

  for (int d = 0; d < 4; ++d) {
    if ((c.failingDuts >> d) & 1u) continue;
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::string dumpOut;
    const std::string file = (dir_ / ("dut" + std::to_string(d) + ".bin")).string();
    ASSERT_EQ(Run({"dump", "--state", state, "--dut", std::to_string(d), "--blocks",
                   "0-" + std::to_string(kDumpBlocks - 1), "--out", file},
                  &dumpOut),
              0)
        << dumpOut;
    const std::string dump = Slurp(file);
    ASSERT_EQ(dump.size(), kDumpBlocks * kBlockBytes);

    const std::vector<size_t>& bad = c.bad[d];
    auto isBad = [&](size_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    std::vector<bool> holds(kDumpBlocks, false);
    for (const Part& p : kParts) {
      size_t phys = p.start;
      for (size_t l = p.start; l < p.start + p.len; ++l, ++phys) {
        while (isBad(phys)) ++phys;
        ASSERT_LE(phys, p.end) << "partition overflow in the test's own layout";
        holds[phys] = true;
        const size_t from = c.bootCopies && p.start == kParts[0].start ? 0 : l;
        EXPECT_EQ(dump.compare(phys * kBlockBytes, kBlockBytes, image, from * kBlockBytes, kBlockBytes), 0)
            << "image block " << from << " belongs on block " << phys;
      }
    }
    for (size_t b = 0; b < kDumpBlocks; ++b) {
      if (holds[b]) continue;
      const std::string blk = dump.substr(b * kBlockBytes, kBlockBytes);
      if (isBad(b)) {
        EXPECT_EQ(blk.substr(0, 2048), std::string(2048, '\xFF')) << "bad block " << b << " is programmed";
      } else {
        EXPECT_EQ(blk, std::string(kBlockBytes, '\xFF'))
            << "block " << b << " outside the images is programmed";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, PartitionJobs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& i) { return i.param.name; });

}  // namespace
