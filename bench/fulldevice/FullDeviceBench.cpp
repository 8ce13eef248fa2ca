// Full-device jobs as a user runs them: the nandjob binary on an image of N
// blocks, four sockets, erase, blank, program and verify, once per FPGA
// path. Prints per run the process wall time, its ratio to a plain memcpy +
// memcmp of the bytes the four devices take (measured in the same run), the
// process's peak memory and the simulated device time of each operation;
// then, on the accelerated path, the same job saving its devices to a state
// directory and a verify-only job from that state (its wall time against
// the verify operation's).
//
//   fulldevice_bench [--nandjob PATH] [--blocks 64,512,4096]
//                    [--paths standard,accel,tidewave] [--dir DIR] [--runs 3] [--keep]
//
// Each job runs --runs times; the run of median wall time is shown.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr uint64_t kPageBytes = 2112;
constexpr uint64_t kBlockBytes = kPageBytes * 64;
constexpr int kDuts = 4;

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

// The default scheme keeps 80 blocks of the device in reserve, so it
// programs data into the first 4,016 blocks at most.
constexpr uint32_t kDataBlocks = 4016;

// The runner's built-in pattern, extended to any block count: main words
// differ by row and position, spare word 0 (the bad-block mark) is FFFFh.
// Blocks past kDataBlocks are erased (all FFh).
void WriteImage(const std::string& path, uint32_t blocks) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> page(kPageBytes);
  for (uint32_t row = 0; row < blocks * 64; ++row) {
    for (uint32_t w = 0; w < kPageBytes / 2; ++w) {
      uint16_t v;
      if (row >= kDataBlocks * 64)
        v = 0xFFFF;
      else if (w < 1024)
        v = static_cast<uint16_t>((row * 0x9E37u) ^ (w * 0x0101u) ^ (w >> 3));
      else if (w == 1024)
        v = 0xFFFF;
      else
        v = static_cast<uint16_t>(0xA500u | ((row + w) & 0xFFu));
      page[2 * w] = static_cast<uint8_t>(v >> 8);
      page[2 * w + 1] = static_cast<uint8_t>(v);
    }
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// memcpy of the image into four device-sized buffers, then memcmp of each
// against the image: the least a program + verify of four devices must do.
// The buffers are touched before the clock starts.
double MemcpyMemcmpSeconds(const std::string& imagePath, uint64_t bytes) {
  std::vector<uint8_t> image(bytes);
  std::ifstream in(imagePath, std::ios::binary);
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(bytes));
  std::vector<std::vector<uint8_t>> dev(kDuts, std::vector<uint8_t>(bytes, 0xFF));
  double best = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    int differ = 0;
    for (auto& d : dev) std::memcpy(d.data(), image.data(), bytes);
    for (auto& d : dev) differ += std::memcmp(d.data(), image.data(), bytes) != 0;
    const double s = Seconds(t0);
    if (differ) std::fprintf(stderr, "memcmp differs\n");
    best = std::min(best, s);
  }
  return best;
}

struct RunResult {
  int status = -1;
  double wall = 0;
  double peakMiB = 0;
  json report;
};

RunResult RunOnce(const std::vector<std::string>& args, const std::string& reportPath) {
  RunResult r;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    std::perror("execv");
    _exit(127);
  }
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  r.wall = Seconds(t0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
  std::ifstream in(reportPath);
  r.report = json::parse(in, nullptr, false);
  return r;
}

int g_runs = 3;

// The run of median wall time out of g_runs (the machine may be shared).
RunResult Run(const std::vector<std::string>& args, const std::string& reportPath) {
  std::vector<RunResult> runs;
  for (int i = 0; i < g_runs; ++i) runs.push_back(RunOnce(args, reportPath));
  std::sort(runs.begin(), runs.end(), [](const RunResult& a, const RunResult& b) { return a.wall < b.wall; });
  return runs[runs.size() / 2];
}

double OpDeviceSeconds(const json& report, const char* op, const char* field = "device_time_ns") {
  if (!report.is_object() || !report.contains("operations")) return -1;
  for (const auto& o : report["operations"])
    if (o.value("name", "") == op && o.contains(field)) return o[field].get<double>();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string nandjob = NANDJOB_PATH;
  std::vector<std::string> blocksList = {"64", "512", "4096"};
  std::vector<std::string> paths = {"standard", "accel", "tidewave"};
  std::string dir = (fs::temp_directory_path() / ("fulldevice_bench." + std::to_string(getpid()))).string();
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--nandjob")
      nandjob = next();
    else if (a == "--blocks")
      blocksList = Split(next());
    else if (a == "--paths")
      paths = Split(next());
    else if (a == "--dir")
      dir = next();
    else if (a == "--keep")
      keep = true;
    else if (a == "--runs")
      g_runs = std::max(1, std::atoi(next().c_str()));
    else {
      std::fprintf(
          stderr,
          "usage: %s [--nandjob PATH] [--blocks LIST] [--paths LIST] [--dir DIR] [--runs N] [--keep]\n",
          argv[0]);
      return 2;
    }
  }
  fs::create_directories(dir);
  std::printf("%-6s %-9s %8s %8s %7s %10s %9s %9s %9s %9s %s\n", "blocks", "path", "wall s", "base s",
              "ratio", "peak MiB", "erase s", "blank s", "prog s", "verify s", "exit");
  std::vector<std::string> stateLines;
  for (const std::string& bs : blocksList) {
    const uint32_t blocks = static_cast<uint32_t>(std::stoul(bs));
    const std::string image = dir + "/image" + bs + ".bin";
    WriteImage(image, blocks);
    const uint64_t bytes = blocks * kBlockBytes;
    const double base = MemcpyMemcmpSeconds(image, bytes);
    for (const std::string& path : paths) {
      const std::string report = dir + "/report.json";
      const std::string state = dir + "/state" + bs;
      std::vector<std::string> args = {nandjob,    "run",  "--image", image,
                                       "--fpga",   path,   "--ops",   "erase,blank,program,verify",
                                       "--report", report, "--quiet"};
      const RunResult r = Run(args, report);
      std::printf("%-6u %-9s %8.3f %8.3f %6.1fx %10.1f %9.3f %9.3f %9.3f %9.3f %d\n", blocks, path.c_str(),
                  r.wall, base, r.wall / base, r.peakMiB, OpDeviceSeconds(r.report, "erase") / 1e9,
                  OpDeviceSeconds(r.report, "blank") / 1e9, OpDeviceSeconds(r.report, "program") / 1e9,
                  OpDeviceSeconds(r.report, "verify") / 1e9, r.status);
      std::fflush(stdout);
      if (path == "accel") {
        // The same job saving its devices, then a verify-only job from them.
        fs::remove_all(state);
        args.push_back("--state");
        args.push_back(state);
        const RunResult s = RunOnce(args, report);  // once: a second run would start from the state
        const RunResult v = Run({nandjob, "run", "--image", image, "--fpga", path, "--ops", "verify",
                                 "--state", state, "--report", report, "--quiet"},
                                report);
        const double verifyWall = OpDeviceSeconds(v.report, "verify", "wall_time_ms") / 1e3;
        char line[256];
        std::snprintf(line, sizeof line, "%-6u %-9s %8.3f %8.3f %10.3f %7.2fx %10.1f %d", blocks,
                      path.c_str(), s.wall, v.wall, verifyWall, verifyWall > 0 ? v.wall / verifyWall : 0.0,
                      v.peakMiB, s.status * 10 + v.status);
        stateLines.push_back(line);
      }
      fs::remove_all(state);
    }
    if (!keep) fs::remove(image);
  }
  if (!stateLines.empty()) {
    std::printf(
        "\nthe job saving its state, then a verify-only job from it\n%-6s %-9s %8s %8s %10s %8s %10s %s\n",
        "blocks", "path", "save s", "wall s", "verify s", "ratio", "peak MiB", "exits");
    for (const auto& l : stateLines) std::printf("%s\n", l.c_str());
  }
  if (!keep) fs::remove_all(dir);
  return 0;
}
