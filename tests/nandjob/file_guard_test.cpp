// The files a command names: inputs that are not regular files, outputs
// that are inputs or files of the state, malformed state files, state
// directories that cannot be written, and a report that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/nandjob/NandJobTest.h"

namespace {

using namespace nandjob_test;
namespace fs = std::filesystem;

// One row of the table below: a command line and the text that its refusal must contain. Both go
// through Expand in the test body, so the same placeholder works in arguments and message.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // @DIR@ is the scratch directory
  const char* message;            // part of the one-line message, @DIR@ expanded
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is shown by its
// name instead of a byte dump of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

// The base SetUp runs again for each case, so every case has its own scratch directory and saved
// state, and nothing one case leaves behind can reach another.
class Refused : public SavedStateJob, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // The base SetUp must come first: it creates the directory, image.bin and the saved state that
  // the steps below link to, copy and alter.
  void SetUp() override {
    SavedStateJob::SetUp();
    // No process holds the other end of this pipe, so a plain blocking open for reading would wait
    // forever.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    // A hard link is a second name for the same inode. Comparing path text, even after resolving
    // it, cannot match it to image.bin; only the file's identity can.
    fs::create_hard_link(Path("image.bin"), Path("image-link.bin"));
    CopyState("dirmanifest");
    // The name has to be free before a directory can take it.
    fs::remove(Path("dirmanifest/nandjob-state.json"));
    fs::create_directory(Path("dirmanifest/nandjob-state.json"));
    // The saved manifest with one field of the wrong type.
    const std::string manifest = Slurp(Path("saved/nandjob-state.json"));
    // Makes a full copy of the saved state whose manifest differs in one place: the first
    // occurrence of from becomes to. Each call starts again from the unaltered manifest text, so
    // edits do not add up.
    auto mistype = [&](const std::string& dir, const std::string& from, const std::string& to) {
      CopyState(dir);
      std::string m = manifest;
      const size_t at = m.find(from);
      // The search text must match the manifest's spacing exactly. If the writer's layout changes,
      // this fails and shows the manifest, where replace would throw on npos.
      ASSERT_NE(at, std::string::npos) << from << " in " << m;
      m.replace(at, from.size(), to);
      Write(dir + "/nandjob-state.json", m);
    };
    // The number 1 becomes the string "1". The manifest still parses as JSON, so the refusal has
    // to come from looking at the field's type.
    mistype("textformat", "\"format\": 1", "\"format\": \"1\"");
    mistype("textblocks", "\"blocks\": 4096", "\"blocks\": \"4096\"");
    // The first brace is the one that opens the document, so the text now starts with "{{", where
    // JSON needs a key or a closing brace.
    mistype("notjson", "{", "{{");
    CopyState("fifostate");
    // Only DUT 2 is replaced; the manifest and the other device files stay as saved, so the
    // refusal must name dut2.nand.
    fs::remove(Path("fifostate/dut2.nand"));
    ASSERT_EQ(mkfifo(Path("fifostate/dut2.nand").c_str(), 0644), 0);
  }
};

TEST_P(Refused, ExitsTwoWithOneLineBeforeAnythingIsWritten) {
  const RefusedCase& c = GetParam();
  // Taken after SetUp, so the prepared files count as the starting point. Snapshot omits the run's
  // captured stdout and stderr, which would otherwise differ.
  const auto before = Snapshot();
  // A run that blocks on a pipe is killed after 30 seconds and reported as 124, which fails the
  // status check instead of hanging the suite.
  const Outcome o = Run(Expand(c.args), 30);
  EXPECT_EQ(o.status, 2) << o.out << o.err;
  EXPECT_NE(o.err.find(Expand({c.message})[0]), std::string::npos) << o.err;
  // One newline means a single, terminated line: a usage text or second error after the message
  // would fail here.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print the binary contents of both maps on
  // failure.
  EXPECT_TRUE(Snapshot() == before) << "no file was written, created or removed";
}

// The placeholder stays in these strings because the table is built before any test's SetUp has
// made a scratch directory.
const std::string kImage = "@DIR@/image.bin";
const std::string kSaved = "@DIR@/saved";

// The path cases need different checks. For image-link.bin the file exists and its identity
// decides; out.bin and ./out.bin do not exist yet, so only normalised paths can show they are
// equal. The last two cases use a regular file as parent and /proc, which refuse new entries even
// to root, where permission bits would not. The lambda at the end turns each name into part of the
// test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        // Inputs that are not regular files would block the runner.
        RefusedCase{"ImageIsAFifo", {"run", "--image", "@DIR@/fifo"}, "image @DIR@/fifo: not a regular file"},
        RefusedCase{"SettingsIsAFifo",
                    {"run", "--image", kImage, "--settings", "@DIR@/fifo", "--state", "@DIR@/new"},
                    "settings file @DIR@/fifo: not a regular file"},
        RefusedCase{"StateFileIsAFifo",
                    {"run", "--image", kImage, "--ops", "verify", "--state", "@DIR@/fifostate"},
                    "dut2.nand is not a regular file"},
        RefusedCase{"DumpStateFileIsAFifo",
                    {"dump", "--state", "@DIR@/fifostate", "--dut", "2", "--out", "@DIR@/d.bin"},
                    "dut2.nand is not a regular file"},
        // Outputs that are inputs, or files of the state.
        RefusedCase{"ReportIsTheImage",
                    {"run", "--image", kImage, "--report", kImage},
                    "--report @DIR@/image.bin is the same file as --image"},
        RefusedCase{"ReadOutIsTheImage",
                    {"run", "--image", kImage, "--ops", "read", "--read-out", kImage, "--state", kSaved},
                    "--read-out @DIR@/image.bin is the same file as --image"},
        RefusedCase{"ReadOutIsALinkToTheImage",
                    {"run", "--image", kImage, "--ops", "read", "--read-out", "@DIR@/image-link.bin"},
                    "is the same file as --image"},
        RefusedCase{
            "ReportIsTheSettings",
            {"run", "--image", kImage, "--settings", "@DIR@/job.settings", "--report", "@DIR@/job.settings"},
            "is the same file as --settings"},
        RefusedCase{"ReportIsTheReadOut",
                    {"run", "--image", kImage, "--ops", "read", "--read-out", "@DIR@/out.bin", "--report",
                     "@DIR@/./out.bin"},
                    "--report @DIR@/./out.bin is the same file as --read-out @DIR@/out.bin"},
        RefusedCase{"ReportIsAStateFile",
                    {"run", "--image", kImage, "--ops", "verify", "--state", kSaved, "--report",
                     "@DIR@/saved/dut1.nand"},
                    "lies in the state directory"},
        RefusedCase{"ReportIsNewInTheStateSpelledOtherwise",
                    {"run", "--image", kImage, "--ops", "verify", "--state", "@DIR@/./saved/", "--report",
                     "@DIR@/fifostate/../saved/report.json"},
                    "lies in the state directory"},
        RefusedCase{"DumpOutIsAStateFile",
                    {"dump", "--state", kSaved, "--dut", "0", "--out", "@DIR@/saved/dut0.nand"},
                    "--out @DIR@/saved/dut0.nand lies in the state directory"},
        RefusedCase{"DumpOutIsTheManifest",
                    {"dump", "--state", kSaved, "--dut", "0", "--out", "@DIR@/saved/nandjob-state.json"},
                    "lies in the state directory"},
        // Malformed state files, in run and in dump.
        RefusedCase{"ManifestIsADirectory",
                    {"run", "--image", kImage, "--ops", "verify", "--state", "@DIR@/dirmanifest"},
                    "nandjob-state.json is not a regular file"},
        RefusedCase{"DumpManifestIsADirectory",
                    {"dump", "--state", "@DIR@/dirmanifest", "--dut", "0", "--out", "@DIR@/d.bin"},
                    "nandjob-state.json is not a regular file"},
        RefusedCase{"ManifestFormatIsText",
                    {"run", "--image", kImage, "--ops", "verify", "--state", "@DIR@/textformat"},
                    "is not a nandjob device state"},
        RefusedCase{"DumpManifestFormatIsText",
                    {"dump", "--state", "@DIR@/textformat", "--dut", "0", "--out", "@DIR@/d.bin"},
                    "is not a nandjob device state"},
        RefusedCase{"ManifestBlocksIsText",
                    {"run", "--image", kImage, "--ops", "verify", "--state", "@DIR@/textblocks"},
                    "does not hold this device"},
        RefusedCase{"DumpManifestBlocksIsText",
                    {"dump", "--state", "@DIR@/textblocks", "--dut", "1"},
                    "does not hold this device"},
        RefusedCase{"ManifestIsNotJson",
                    {"run", "--image", kImage, "--ops", "verify", "--state", "@DIR@/notjson"},
                    "is not valid JSON"},
        RefusedCase{
            "DumpManifestIsNotJson", {"dump", "--state", "@DIR@/notjson", "--dut", "3"}, "is not valid JSON"},
        // A state directory that cannot be written is found before the job.
        RefusedCase{
            "StateBelowAFile",
            {"run", "--image", kImage, "--state", "@DIR@/image.bin/state", "--report", "@DIR@/report.json"},
            "cannot create state directory @DIR@/image.bin/state"},
        RefusedCase{"StateDirectoryNotWritable",
                    {"run", "--image", kImage, "--state", "/proc", "--report", "@DIR@/report.json"},
                    "cannot write state directory /proc"}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// A job whose report is lost has failed, though its devices were
// programmed and saved.
TEST_F(SavedStateJob, ReportThatCannotBeWrittenFailsTheJob) {
  // A new directory, not the saved one from SetUp, so the image found below can only come from
  // this job.
  const std::string state = Path("new").string();
  // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the error appears only when
  // the report is written out.
  const Outcome o = Run({"run", "--image", Path("image.bin").string(), "--ops", "erase,program,verify",
                         "--state", state, "--report", "/dev/full", "--quiet"});
  // Status 1 marks a job that ran and failed, unlike the 2 of the refused commands above.
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("cannot write report /dev/full: No space left on device"), std::string::npos) << o.err;
  for (int d = 0; d < kDuts; ++d) {
    // The block range is inclusive: with two image blocks Dump asks for 0-1, which gives 2 *
    // 135168 = 270336 bytes, the size of image_.
    EXPECT_TRUE(Dump(state, d, 0, kImageBlocks - 1) == image_) << "DUT " << d << " holds the image";
  }
}

}  // namespace
