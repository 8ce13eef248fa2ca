// The saved device state across jobs that are interrupted, fail to save,
// find a damaged file or change nothing: the built nandjob on a scratch
// directory, each device checked through `nandjob dump`.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

namespace fs = std::filesystem;

using nandjob_test::kDuts;
using nandjob_test::kPageBytes;
constexpr size_t kBlocks = 3;
constexpr const char* kManifest = "nandjob-state.json";

using nandjob_test::MakeImage;
using nandjob_test::Quote;
using nandjob_test::Slurp;

std::string DutFile(int d) {
  return "dut" + std::to_string(d) + ".nand";
}

struct Outcome {
  int status = -1;   // exit status, or 128 + the signal that ended it
  std::string text;  // standard output and error
};

class StateStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nandjob-state-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    imageA_ = MakeImage(kBlocks, 21);
    imageB_ = MakeImage(kBlocks, 22);
    std::ofstream(Path("a.bin"), std::ios::binary) << imageA_;
    std::ofstream(Path("b.bin"), std::ios::binary) << imageB_;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Runs nandjob with the arguments after `prefix` (shell text run first).
  Outcome Run(const std::vector<std::string>& args, const std::string& prefix = "") const {
    std::string cmd = prefix + "exec " + Quote(NANDJOB_PATH);
    for (const std::string& a : args) cmd += " " + Quote(a);
    const fs::path out = Path("out.txt");
    cmd += " >" + Quote(out.string()) + " 2>&1 </dev/null";
    const int raw = std::system(("sh -c " + Quote(cmd)).c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    o.text = Slurp(out);
    return o;
  }

  // Erases and programs image `image` ("a.bin" or "b.bin") into the devices
  // of state directory `state`.
  Outcome Program(const std::string& state, const std::string& image, const std::string& prefix = "") const {
    return Run({"run", "--image", Path(image).string(), "--state", Path(state).string(), "--ops",
                "erase,program", "--quiet"},
               prefix);
  }

  // What each DUT of `state` holds in the image's blocks.
  std::vector<std::string> Dumps(const std::string& state) const {
    std::vector<std::string> dumps;
    for (int d = 0; d < kDuts; ++d) {
      const fs::path file = Path("dump.bin");
      const Outcome o = Run({"dump", "--state", Path(state).string(), "--dut", std::to_string(d), "--blocks",
                             "0-" + std::to_string(kBlocks - 1), "--out", file.string()});
      EXPECT_EQ(o.status, 0) << o.text;
      dumps.push_back(Slurp(file));
    }
    return dumps;
  }

  void ExpectHolds(const std::string& state, const std::string& image, const char* what) const {
    const std::vector<std::string> dumps = Dumps(state);
    for (int d = 0; d < kDuts; ++d) EXPECT_TRUE(dumps[d] == image) << "DUT " << d << " holds " << what;
  }

  fs::path dir_;
  std::string imageA_, imageB_;
};

// ---- A save interrupted at each point leaves one whole state ----

// Files of the new state placed into the old directory as a save that
// stopped at that point leaves them; `renamed` device files already
// replaced, the rest waiting beside their targets.
struct CrashCase {
  const char* name;
  int written;       // device files written beside their targets (".new")
  bool partWritten;  // the next one cut short
  bool manifestTmp;  // the manifest being written
  bool committed;    // the manifest written and renamed to its ".new" name
  int renamed;       // device files moved into place
  bool newStateWins;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

class InterruptedSave : public StateStore, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(InterruptedSave, LeavesTheOldStateOrTheNewOneWhole) {
  const CrashCase& c = GetParam();
  ASSERT_EQ(Program("old", "a.bin").status, 0);
  ASSERT_EQ(Program("new", "b.bin").status, 0);
  const fs::path oldDir = Path("old"), newDir = Path("new");
  for (int d = 0; d < c.written; ++d) {
    const fs::path target = d < c.renamed ? oldDir / DutFile(d) : oldDir / (DutFile(d) + ".new");
    fs::copy_file(newDir / DutFile(d), target, fs::copy_options::overwrite_existing);
  }
  if (c.partWritten) {
    const std::string bytes = Slurp(newDir / DutFile(c.written));
    std::ofstream(oldDir / (DutFile(c.written) + ".new"), std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
  }
  const std::string manifest = Slurp(newDir / kManifest);
  if (c.manifestTmp)
    std::ofstream(oldDir / (std::string(kManifest) + ".tmp")) << manifest.substr(0, manifest.size() / 2);
  if (c.committed) std::ofstream(oldDir / (std::string(kManifest) + ".new")) << manifest;

  ExpectHolds("old", c.newStateWins ? imageB_ : imageA_, c.newStateWins ? "the new image" : "the old image");
  // What the stopped save left is gone; the next job runs on that state.
  for (const auto& e : fs::directory_iterator(oldDir)) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n.find(".new") == std::string::npos && n.find(".tmp") == std::string::npos) << n;
  }
  const Outcome v = Run({"run", "--image", Path(c.newStateWins ? "b.bin" : "a.bin").string(), "--state",
                         oldDir.string(), "--ops", "verify", "--quiet"});
  EXPECT_EQ(v.status, 0) << v.text;
}

INSTANTIATE_TEST_SUITE_P(
    Points, InterruptedSave,
    ::testing::Values(CrashCase{"FirstDeviceFileCut", 0, true, false, false, 0, false},
                      CrashCase{"TwoDeviceFilesWrittenTheThirdCut", 2, true, false, false, 0, false},
                      CrashCase{"AllDeviceFilesWritten", 4, false, false, false, 0, false},
                      CrashCase{"ManifestCut", 4, false, true, false, 0, false},
                      CrashCase{"Committed", 4, false, false, true, 0, true},
                      CrashCase{"TwoDeviceFilesMovedIntoPlace", 4, false, false, true, 2, true},
                      CrashCase{"EveryDeviceFileMovedIntoPlace", 4, false, false, true, 4, true}),
    [](const ::testing::TestParamInfo<CrashCase>& i) { return std::string(i.param.name); });

// A real job stopped while it writes the state: a file-size limit either
// kills it in the middle of a device file, or (with the signal ignored)
// makes the write fail, and the job then says why.
struct LimitCase {
  const char* name;
  const char* prefix;
  int status;
  const char* message;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveStopped : public StateStore, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SaveStopped, KeepsTheOldStateWhole) {
  const LimitCase& c = GetParam();
  ASSERT_EQ(Program("state", "a.bin").status, 0);
  const Outcome o = Program("state", "b.bin", c.prefix);
  EXPECT_EQ(o.status, c.status) << o.text;
  if (*c.message) {
    EXPECT_NE(o.text.find(Path("state/dut0.nand").string()), std::string::npos) << o.text;
    EXPECT_NE(o.text.find(c.message), std::string::npos) << o.text;
  }
  ExpectHolds("state", imageA_, "the old image");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SaveStopped,
    ::testing::Values(LimitCase{"KilledInTheFirstDeviceFile", "ulimit -f 200; ", 128 + SIGXFSZ, ""},
                      LimitCase{"WriteFails", "trap '' XFSZ; ulimit -f 200; ", 1, "File too large"}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// The devices are written side by side: one that cannot be written (here
// DUT 2, its pending file's place taken by a directory) is reported by
// name, the others' pending files are dropped and the old state stays.
TEST_F(StateStore, OneDeviceThatCannotBeWrittenKeepsTheOldStateWhole) {
  ASSERT_EQ(Program("state", "a.bin").status, 0);
  fs::create_directories(Path("state") / (DutFile(2) + ".new") / "blocker");
  const Outcome o = Program("state", "b.bin");
  EXPECT_EQ(o.status, 1) << o.text;
  EXPECT_NE(o.text.find("cannot save " + (Path("state") / DutFile(2)).string() + ": open: Is a directory"),
            std::string::npos)
      << o.text;
  for (int d = 0; d < kDuts; ++d)
    EXPECT_EQ(fs::exists(Path("state") / (DutFile(d) + ".new")), d == 2) << "DUT " << d;
  ExpectHolds("state", imageA_, "the old image");
}

// ---- A damaged device file is refused by name, and nothing is saved ----

struct DamageCase {
  const char* name;
  long offset;  // byte changed (from the end when negative); 0: the file is cut short
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedFile : public StateStore, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFile, IsRefusedByName) {
  const DamageCase& c = GetParam();
  ASSERT_EQ(Program("state", "a.bin").status, 0);
  const fs::path file = Path("state") / DutFile(2);
  std::string bytes = Slurp(file);
  if (c.offset == 0) {
    bytes.resize(bytes.size() - kPageBytes);
  } else {
    const size_t at =
        c.offset > 0 ? static_cast<size_t>(c.offset) : bytes.size() - static_cast<size_t>(-c.offset);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  const Outcome o = Run({"run", "--image", Path("a.bin").string(), "--state", Path("state").string(), "--ops",
                         "verify", "--quiet"});
  EXPECT_EQ(o.status, 2) << o.text;
  EXPECT_NE(o.text.find(file.string()), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("damaged"), std::string::npos) << o.text;
  EXPECT_EQ(Slurp(file), bytes) << "the damaged file is left for inspection, not replaced";
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFile,
                         ::testing::Values(DamageCase{"HeaderField", 12}, DamageCase{"WearCounts", 100},
                                           DamageCase{"PageData", -1000}, DamageCase{"CutShort", 0}),
                         [](const ::testing::TestParamInfo<DamageCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- A job that changes nothing rewrites nothing ----

struct FileStamp {
  ino_t inode = 0;
  struct timespec mtime {};
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp Stamp(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return FileStamp{st.st_ino, st.st_mtim};
}

TEST_F(StateStore, VerifyOnlyJobRewritesNoDeviceFile) {
  ASSERT_EQ(Program("state", "a.bin").status, 0);
  std::vector<std::string> names = {kManifest};
  for (int d = 0; d < kDuts; ++d) names.push_back(DutFile(d));
  std::vector<FileStamp> before;
  for (const std::string& n : names) before.push_back(Stamp(Path("state") / n));

  const Outcome v = Run({"run", "--image", Path("a.bin").string(), "--state", Path("state").string(), "--ops",
                         "verify", "--quiet"});
  EXPECT_EQ(v.status, 0) << v.text;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(Stamp(Path("state") / names[i]) == before[i]) << names[i];
  ExpectHolds("state", imageA_, "the image");

  // A job that programs writes every device again.
  ASSERT_EQ(Program("state", "b.bin").status, 0);
  for (size_t i = 1; i < names.size(); ++i)
    EXPECT_FALSE(Stamp(Path("state") / names[i]) == before[i]) << names[i];
  ExpectHolds("state", imageB_, "the new image");
}

}  // namespace
