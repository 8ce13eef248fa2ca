// One job at a time on a state directory: a runner or a dump that finds
// the directory held exits 2 naming the holder, and two jobs started
// together leave the devices of one of them, whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

// Contention on the lock file is tested in two ways. StateHeld takes the lock in the test process
// itself, so the program is certain to find the directory held, and then releases it and repeats
// the same command. The second test starts two real jobs at once with Spawn, which does not wait,
// and accepts every outcome that exclusive access allows, judging by exit codes and by what the
// devices hold afterwards.
extern char** environ;

namespace {

using namespace nandjob_test;
namespace fs = std::filesystem;

struct HeldCase {
  const char* name;
  std::vector<std::string> args;  // @DIR@ is the scratch directory
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << c.name;
}

class StateHeld : public SavedStateJob, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(StateHeld, ExitsTwoNamingTheHolderAndRunsOnceReleased) {
  // Opened without O_CREAT, so the fixture's saved state must already contain the lock file.
  const int fd = open(Path("saved/nandjob.lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the test fail at once, not hang, if something still holds the lock.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string pid = std::to_string(getpid()) + "\n";
  // Truncating first matters when the old pid was longer: "678\n" written over "12345\n" would
  // leave a stray "5\n" behind.
  ASSERT_EQ(ftruncate(fd, 0), 0);
  ASSERT_EQ(pwrite(fd, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));
  // Taken after the pid is written, so the test's own change to the lock file cannot show up as a
  // difference.
  const auto before = Snapshot();

  // The 30 second bound ends a program that waits for the lock when it should exit.
  Outcome o = Run(Expand(GetParam().args), 30);
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("state directory " + Path("saved").string() + " is in use by another nandjob (pid " +
                       std::to_string(getpid()) + ")"),
            std::string::npos)
      << o.err;
  EXPECT_TRUE(Snapshot() == before) << "nothing written while the directory is held";

  // Closing the descriptor drops the flock, but the pid text stays in the file. The second run
  // therefore also shows that the lock decides, not the text.
  close(fd);
  o = Run(Expand(GetParam().args), 30);
  EXPECT_EQ(o.status, 0) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateHeld,
    ::testing::Values(HeldCase{"Job",
                               {"run", "--image", "@DIR@/image.bin", "--ops", "verify", "--state",
                                "@DIR@/saved", "--report", "@DIR@/report.json"}},
                      HeldCase{"Dump",
                               {"dump", "--state", "@DIR@/saved", "--dut", "1", "--blocks", "0-1", "--out",
                                "@DIR@/d.bin"}}),
    [](const ::testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.name); });

// Starts nandjob with args, its output in out and err; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  std::vector<std::string> all{NANDJOB_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings inside `all`, so it must be complete before this loop and
  // unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave pid unspecified on failure, hence the reset
  // to -1 that callers test for. On success the caller has to reap the child with waitpid.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

TEST_F(NandJob, TwoJobsOnOneStateLeaveTheDevicesOfOneWhole) {
  constexpr size_t kBlocks = 8;
  const std::string images[2] = {MakeImage(kBlocks, 51), MakeImage(kBlocks, 52)};
  const std::string state = Path("state").string();
  pid_t pids[2];
  // Both jobs are started before either is waited for; waiting inside this loop would run them one
  // after the other.
  for (int j = 0; j < 2; ++j) {
    const std::string n = std::to_string(j);
    pids[j] = Spawn({"run", "--image", Write("image" + n + ".bin", images[j]), "--ops",
                     "erase,program,verify", "--slice-blocks", "1", "--state", state, "--quiet"},
                    Path("out" + n).string(), Path("err" + n).string());
    ASSERT_GT(pids[j], 0);
  }
  int status[2];
  for (int j = 0; j < 2; ++j) {
    int raw = 0;
    ASSERT_EQ(waitpid(pids[j], &raw, 0), pids[j]);
    // A job killed by a signal has no exit status and fails here.
    ASSERT_TRUE(WIFEXITED(raw));
    status[j] = WEXITSTATUS(raw);
    const std::string err = Slurp(Path("err" + std::to_string(j)));
    // Being turned away is a valid result only with the holder message, since status 2 is also
    // used for refused arguments.
    if (status[j] == 2) {
      EXPECT_NE(err.find("is in use by another nandjob (pid "), std::string::npos) << err;
    } else {
      EXPECT_EQ(status[j], 0) << err;
    }
  }
  ASSERT_TRUE(status[0] == 0 || status[1] == 0) << "one of the jobs runs";
  // Both ran one after the other, or one was turned away: either way the
  // devices hold one whole image, the same on every socket.
  const std::string dut0 = Dump(state, 0, 0, kBlocks - 1);
  const bool isFirst = dut0 == images[0];
  EXPECT_TRUE(isFirst || dut0 == images[1]) << "DUT 0 holds one image, not a mixture";
  // If the second job was turned away, only the first wrote, so its image must be there; the next
  // check is the mirror case. When both ran, either image is accepted because the order is not
  // known.
  if (status[1] == 2) {
    EXPECT_TRUE(isFirst);
  }
  if (status[0] == 2) {
    EXPECT_FALSE(isFirst);
  }
  for (int d = 1; d < kDuts; ++d) EXPECT_TRUE(Dump(state, d, 0, kBlocks - 1) == dut0) << "DUT " << d;
}

}  // namespace
