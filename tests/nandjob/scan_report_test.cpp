// The bad blocks a job reports per socket are the scheme's own lists after
// power-up: the mark scan's, a table scan's, or none when power-up stopped
// before the scheme had them (the summary then shows the factory list).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

using namespace nandjob_test;

struct ScanCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  bool listed;                             // the report has the scheme's lists
  std::array<std::vector<size_t>, 4> bad;  // per DUT, as listed
  std::array<const char*, 4> cell;         // the summary's bad-block column per DUT
  size_t found2;                           // DUT 2's count in the report
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

const ScanCase kCases[] = {
    {"MarkScan",
     {"--bad", "1:5,9", "--bad", "3:0"},
     1,  // block 0 bad on DUT 3: that socket fails
     true,
     {{{}, {5, 9}, {}, {0}}},
     {{"none", "5, 9", "none", "0"}},
     0},
    // More bad blocks than the scheme's limit: its list is full, the rest
    // are counted.
    {"ListFullPastTheLimit",
     {"--set", "BB: max allowed=2", "--bad", "2:3,4,5,6"},
     1,
     true,
     {{{}, {}, {3, 4}, {}}},
     {{"none", "none", "3, 4 and 2 more", "none"}},
     4},
    // The scan stops before the scheme has any list.
    {"PowerUpStoppedBeforeTheLists",
     {"--set", "Bad block handling type=257", "--set", "bad block detection=1", "--bad", "0:7"},
     1,
     false,
     {},
     {{"7 (factory)", "none (factory)", "none (factory)", "none (factory)"}},
     0},
};

class ScanReport : public NandJob, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanReport, BadBlocksComeFromTheSchemesLists) {
  const ScanCase& c = GetParam();
  std::vector<std::string> args = {"run", "--image",  Write("image.bin", MakeImage(2, 3)), "--ops",
                                   "id",  "--report", Path("report.json").string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  ASSERT_EQ(o.status, c.status) << o.out << o.err;
  const json r = Report();
  for (int d = 0; d < kDuts; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const json& s = r["sockets"][d];
    if (c.listed) {
      ASSERT_FALSE(s["scan_bad"].is_null());
      EXPECT_EQ(s["scan_bad"].get<std::vector<size_t>>(), c.bad[d]);
      EXPECT_EQ(s["scan_bad_found"], d == 2 ? c.found2 : c.bad[d].size());
    } else {
      EXPECT_TRUE(s["scan_bad"].is_null()) << s.dump();
    }
    // The row of the socket: socket, DUT, the phase cells, then the list.
    std::istringstream lines(o.out);
    std::string line, row;
    const std::string head = std::to_string(4 - d) + "       " + std::to_string(d) + "    ";
    while (std::getline(lines, line))
      if (line.rfind(head, 0) == 0) row = line;
    ASSERT_FALSE(row.empty()) << o.out;
    const std::string cell = c.cell[d];
    EXPECT_EQ(row.substr(row.size() - cell.size()), cell) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanReport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& i) { return i.param.name; });

}  // namespace
