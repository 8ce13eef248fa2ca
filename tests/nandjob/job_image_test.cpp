// The image as the runner lends it to an operation: the slice holds the
// file's bytes (FFh past them), a write into it is seen neither by the
// image's own bytes nor by the next slice over the same bytes, and the file
// stays as it was; mapping the pages ahead or unmapping them behind changes
// none of that.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/nandjob/JobImage.h"

namespace nandjob {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> RandomBytes(uint64_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct LendCase {
  const char* name;
  uint32_t filePages;  // 0: the built-in pattern of 3 blocks
  uint32_t firstBlock;
  uint32_t blocks;
  bool inPlace;  // lent from the file's mapping rather than copied
};

void PrintTo(const LendCase& c, std::ostream* os) {
  *os << c.name;
}

class ImageLend : public ::testing::TestWithParam<LendCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("job_image_test." + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(ImageLend, EachSliceHoldsTheFileBytesWhateverAnEarlierOneWrote) {
  const LendCase& c = GetParam();
  std::vector<uint8_t> file;
  JobImage img;
  const fs::path path = dir_ / "image.bin";
  if (c.filePages) {
    file = RandomBytes(uint64_t{c.filePages} * kPageBytes, c.filePages);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    img = LoadImageFile(path.string());
  } else {
    img = PatternImage(3);
    file.assign(img.Data(), img.Data() + img.bytes);
  }
  const uint64_t off = uint64_t{c.firstBlock} * kBlockBytes, n = uint64_t{c.blocks} * kBlockBytes;
  std::vector<uint8_t> want(n, 0xFF);
  for (uint64_t i = 0; i < n && off + i < file.size(); ++i) want[i] = file[off + i];
  const std::vector<uint8_t> before(img.Data(), img.Data() + img.PaddedBytes());

  // Both views mapped ahead, then unmapped behind the passes: neither
  // changes what a slice or the image holds.
  img.store->Prefetch(ImageBytes::View::Scratch, 0, img.PaddedBytes());
  img.store->Prefetch(ImageBytes::View::Data, 0, img.PaddedBytes());
  std::vector<uint8_t> buf;
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 2) {
      img.store->Release(ImageBytes::View::Scratch, 0, img.PaddedBytes());
      img.store->Release(ImageBytes::View::Data, 0, img.PaddedBytes());
      img.store->Settle();
    }
    JobImage::Slice s = img.Lend(off, n, buf);
    EXPECT_EQ(s.Data() != buf.data(), c.inPlace) << "pass " << pass;
    ASSERT_TRUE(std::equal(want.begin(), want.end(), s.Data())) << "pass " << pass;
    // What an operation may do: write the whole slice on the first pass,
    // single bytes here and there later.
    for (uint64_t i = 0; i < n; i += pass == 0 ? 1 : 4093 + pass)
      s.Data()[i] = static_cast<uint8_t>(~want[i]);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img.Data())) << "the image's bytes do not change";
  }
  img.store->Release(ImageBytes::View::Scratch, off, n);
  img.store->Release(ImageBytes::View::Data, off, n);
  img.store->Settle();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), img.Data())) << "the padding stays FFh";
  JobImage::Slice again = img.Lend(off, n, buf);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), again.Data()));
  if (c.filePages) {
    EXPECT_EQ(ReadAll(path), file) << "the file does not change";
  }
}

// The unmapping behind an operation runs on the helper thread, maybe late:
// a later operation lent the same bytes keeps what it writes into them.
TEST_F(ImageLend, UnmappingAskedBeforeALendLeavesTheSliceAlone) {
  const std::vector<uint8_t> file = RandomBytes(uint64_t{4} * kBlockBytes, 7);
  const fs::path path = dir_ / "image.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  const JobImage img = LoadImageFile(path.string());
  const uint64_t n = img.bytes;
  std::vector<uint8_t> buf;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The helper busy ahead of the unmapping, as it is after a job's slices.
    for (int k = 0; k < 4; ++k) img.store->Prefetch(ImageBytes::View::Scratch, 0, n);
    img.store->Release(ImageBytes::View::Scratch, 0, n);
    JobImage::Slice s = img.Lend(0, n, buf);
    ASSERT_NE(s.Data(), buf.data());
    for (uint64_t i = 0; i < n; i += 4096) s.Data()[i] = static_cast<uint8_t>(~file[i]);
    img.store->Settle();
    uint64_t lost = 0;
    for (uint64_t i = 0; i < n; i += 4096) lost += s.Data()[i] != static_cast<uint8_t>(~file[i]);
    EXPECT_EQ(lost, 0u);
  }
}

// Without a page map of its own (a forked child's descriptor shows its
// parent) every page of a given-back slice is dropped: the next slice still
// holds the file's bytes.
TEST_F(ImageLend, ChildWithoutItsPageMapDropsEveryWrittenPage) {
  const std::vector<uint8_t> file = RandomBytes(uint64_t{2} * kBlockBytes, 11);
  const fs::path path = dir_ / "image.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  const JobImage img = LoadImageFile(path.string());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<uint8_t> buf;
    int bad = 0;
    for (int round = 0; round < 2; ++round) {
      JobImage::Slice s = img.Lend(0, img.bytes, buf);
      if (s.Data() == buf.data()) bad |= 1;
      if (!std::equal(file.begin(), file.end(), s.Data())) bad |= 2;
      for (uint64_t i = 0; i < img.bytes; i += 1 + round * 3000) s.Data()[i] = static_cast<uint8_t>(~file[i]);
    }
    ::_exit(bad);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: copied instead of lent, 2: a written byte survived";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLend,
                         ::testing::Values(LendCase{"WholeFile", 3 * 64, 0, 3, true},
                                           LendCase{"MiddleBlock", 3 * 64, 1, 1, true},
                                           LendCase{"LastWholeBlocksOfAShortFile", 2 * 64 + 5, 0, 2, true},
                                           LendCase{"BlockTheFileEndsIn", 2 * 64 + 5, 2, 1, false},
                                           LendCase{"AcrossTheFileEnd", 2 * 64 + 5, 1, 2, false},
                                           LendCase{"PastThePaddedEnd", 2 * 64 + 5, 3, 2, false},
                                           LendCase{"BuiltInPattern", 0, 1, 2, false}),
                         [](const ::testing::TestParamInfo<LendCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace nandjob
