// The fixture of the nandjob tests: the built program run with its command
// line, files in a scratch directory, the exit status and the outputs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace nandjob_test {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t kPageBytes = 2112;
constexpr size_t kPagesPerBlock = 64;
constexpr size_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr size_t kDeviceBytes = kBlockBytes * 4096;
constexpr int kDuts = 4;

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A random image of whole blocks whose spare word 0 (the bad-block mark
// position) stays FFFFh, as a good block's data must.
inline std::string MakeImage(size_t blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string img(blocks * kBlockBytes, '\0');
  for (char& c : img) c = static_cast<char>(rng());
  for (size_t p = 0; p < blocks * kPagesPerBlock; ++p) {
    img[p * kPageBytes + 2048] = '\xFF';
    img[p * kPageBytes + 2049] = '\xFF';
  }
  return img;
}

// The logical-th good block of a socket, skipping its bad blocks.
inline size_t SkipTarget(size_t logical, const std::vector<size_t>& bad) {
  size_t phys = 0;
  for (size_t good = 0;; ++phys) {
    if (std::find(bad.begin(), bad.end(), phys) != bad.end()) continue;
    if (good++ == logical) return phys;
  }
}

class NandJob : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nandjob-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name).string();
  }

  // Runs nandjob; with timeoutSeconds, a run still going then is killed
  // and reported as status 124. With `merged`, stderr goes to `out` too, in
  // the order written.
  Outcome Run(const std::vector<std::string>& args, int timeoutSeconds = 0, bool merged = false) const {
    std::string cmd = timeoutSeconds > 0 ? "timeout -k 2 " + std::to_string(timeoutSeconds) + " " : "";
    cmd += Quote(NANDJOB_PATH);
    for (const std::string& a : args) cmd += " " + Quote(a);
    const fs::path out = Path("stdout.txt"), err = Path("stderr.txt");
    cmd += " >" + Quote(out.string()) + (merged ? std::string(" 2>&1") : " 2>" + Quote(err.string())) +
           " </dev/null";
    const int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }

  json Report(const std::string& name = "report.json") const {
    std::ifstream in(Path(name));
    return json::parse(in);
  }

  std::string Dump(const std::string& state, int dut, size_t first, size_t last) const {
    const std::string file = Path("dump" + std::to_string(dut) + ".bin").string();
    const Outcome o = Run({"dump", "--state", state, "--dut", std::to_string(dut), "--blocks",
                           std::to_string(first) + "-" + std::to_string(last), "--out", file});
    EXPECT_EQ(o.status, 0) << o.err;
    return Slurp(file);
  }

  // args with @DIR@ replaced by the scratch directory.
  std::vector<std::string> Expand(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (std::string a : args) {
      for (size_t at = a.find("@DIR@"); at != std::string::npos; at = a.find("@DIR@"))
        a.replace(at, 5, dir_.string());
      out.push_back(a);
    }
    return out;
  }

  // Every file below the scratch directory with its contents ("<fifo>",
  // "<dir>" for the others), less the runs' own output captures and the
  // lock files a runner may leave (they hold no device state).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name == "stdout.txt" || name == "stderr.txt" || name == "nandjob.lock") continue;
      const fs::file_status st = e.symlink_status();
      const std::string rel = fs::relative(e.path(), dir_).string();
      if (fs::is_regular_file(st))
        files[rel] = Slurp(e.path());
      else
        files[rel] = fs::is_directory(st) ? "<dir>" : "<fifo>";
    }
    return files;
  }

  fs::path dir_;
};

// A scratch directory with an image of kImageBlocks blocks ("image.bin"), a
// settings file ("job.settings") and the state a job programming the image
// saved ("saved").
class SavedStateJob : public NandJob {
 protected:
  static constexpr size_t kImageBlocks = 2;
  void SetUp() override {
    NandJob::SetUp();
    image_ = MakeImage(kImageBlocks, 41);
    Write("image.bin", image_);
    Write("job.settings", "Bad block handling type = 1\n");
    const Outcome o = Run(Expand({"run", "--image", "@DIR@/image.bin", "--settings", "@DIR@/job.settings",
                                  "--ops", "erase,program", "--state", "@DIR@/saved", "--quiet"}));
    ASSERT_EQ(o.status, 0) << o.err;
  }

  // A copy of the saved state under name.
  std::string CopyState(const std::string& name) const {
    fs::copy(Path("saved"), Path(name), fs::copy_options::recursive);
    return Path(name).string();
  }

  std::string image_;
};

}  // namespace nandjob_test
