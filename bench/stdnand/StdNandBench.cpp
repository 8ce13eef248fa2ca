// Whole-device program and verify job on the simulated programmer, four
// sockets, image laid one to one (scheme "None"), once per FPGA kind
// (standard 0x0008 and accelerated 0xF111), each kind in a process of its
// own so the module starts fresh.
//
// Printed per kind and operation:
//  - wall time, and its ratio to a plain memcpy (program) or memcmp (verify)
//    of the same bytes in the same run: the image once per socket;
//  - simulated device time, and its ratio to the datasheet bound
//    pages x (page data-in + tPROG) for program, pages x (tR + page
//    data-out) for verify, with data-in and data-out at 25 ns per word.
//
// Usage: stdnand_bench [blocks] (default 4096, the whole device).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/FlashAlg.h"
#include "frame/MTI_29C4GAZAKS_TFBGA137.h"
#include "platform/DebugPort.h"
#include "sim/board/Programmer.h"
#include "sim/host/HostRaise.h"
#include "stdnand/StdNand_MT29FOTP.h"

namespace {

constexpr uint32_t kPages = 64;
constexpr uint32_t kPageWords = 1056;
constexpr uint32_t kPageBytes = kPageWords * 2;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint32_t kSliceBlocks = 16;
constexpr double kWordNs = 25.0;
constexpr double kProgNs = 200000.0;
constexpr double kReadNs = 25000.0;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::vector<uint8_t> MakeImage(uint32_t blocks) {
  std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
  uint32_t x = 0x9E3779B9u;
  for (auto& b : img) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  // Spare word 0 (the bad-block mark position) stays all ones.
  for (size_t p = 0; p < img.size() / kPageBytes; ++p) {
    img[p * kPageBytes + 2048] = 0xFF;
    img[p * kPageBytes + 2049] = 0xFF;
  }
  return img;
}

ImagePageInfo Slice(std::vector<uint8_t>& img, uint32_t first, uint32_t count) {
  ImagePageInfo s;
  std::memset(&s, 0, sizeof(s));
  s.beg_data_p = img.data() + size_t{first} * kBlockBytes;
  s.end_data_p = s.beg_data_p + size_t{count} * kBlockBytes - 1;
  s.data_offs_lo = first * kBlockBytes;
  s.first_sect = first;
  s.num_sects = count;
  s.xfer_mode = 1;
  s.stream_offs = ~uint64_t{0};
  return s;
}

// Program or verify every slice; the result of the first failing slice.
template <typename Op>
int AllSlices(std::vector<uint8_t>& img, uint32_t blocks, Op op) {
  for (uint32_t b = 0; b < blocks; b += kSliceBlocks) {
    ImagePageInfo s = Slice(img, b, blocks - b < kSliceBlocks ? blocks - b : kSliceBlocks);
    const int r = op(s);
    if (r != 0) return r;
  }
  return 0;
}

int RunKind(bool accel, uint32_t blocks) {
  plat::DebugPortCapture(false);
  sim::BoardConfig bc;
  bc.fpgaVersion = accel ? sim::FpgaAccelerated(6) : sim::kFpgaStandard;
  sim::Programmer prog(bc);
  sim::SimHost& host = prog.Host();
  host.SettingSet("Bad block handling type", 0);
  std::vector<uint8_t> img = MakeImage(blocks);

  FlashAlg* alg = StdNand_MT29FOTP::CreateObj(&dev_parms, dev_pins, dev_sectors, &alg_params, &nandotp_info,
                                              0, 0, 0, 0, 0, false);
  alg->ProgApiPtrSet(&host);
  AlgImagePaging* paging = FlashAlg64::FromHandle(alg)->ImagePaging();
  const char* kind = accel ? "accelerated 0xF111" : "standard 0x0008";
  int rc = 0;
  try {
    alg->Initialize();
    alg->PowerUp();

    // The same bytes through plain memory operations: the image once per socket.
    std::vector<uint8_t> dst(img.size());
    auto t0 = std::chrono::steady_clock::now();
    for (int d = 0; d < 4; ++d) std::memcpy(dst.data(), img.data(), img.size());
    const double memcpyS = Seconds(std::chrono::steady_clock::now() - t0);
    int differ = 0;
    t0 = std::chrono::steady_clock::now();
    for (int d = 0; d < 4; ++d) differ += std::memcmp(dst.data(), img.data(), img.size()) != 0;
    const double memcmpS = Seconds(std::chrono::steady_clock::now() - t0);

    const uint64_t pages = uint64_t{blocks} * kPages;
    uint64_t sim0 = prog.Clock().NowNs();
    t0 = std::chrono::steady_clock::now();
    const int pr = AllSlices(img, blocks, [&](ImagePageInfo& s) { return paging->Program(s); });
    const double progS = Seconds(std::chrono::steady_clock::now() - t0);
    const double progSimS = (prog.Clock().NowNs() - sim0) * 1e-9;

    sim0 = prog.Clock().NowNs();
    t0 = std::chrono::steady_clock::now();
    const int vr = AllSlices(img, blocks, [&](ImagePageInfo& s) { return paging->Verify(s); });
    const double verS = Seconds(std::chrono::steady_clock::now() - t0);
    const double verSimS = (prog.Clock().NowNs() - sim0) * 1e-9;

    const double progBound = pages * (kPageWords * kWordNs + kProgNs) * 1e-9;
    const double verBound = pages * (kReadNs + kPageWords * kWordNs) * 1e-9;
    std::printf("%s FPGA, %u blocks x 4 sockets (%.1f MB image), results program %d verify %d%s\n", kind,
                blocks, img.size() / 1e6, pr, vr, differ ? " (memcmp mismatch?)" : "");
    std::printf(
        "  program: wall %8.3f s = %8.1f x memcpy (%.4f s); simulated %9.3f s = %6.2f x bound (%.3f s)\n",
        progS, progS / memcpyS, memcpyS, progSimS, progSimS / progBound, progBound);
    std::printf(
        "  verify : wall %8.3f s = %8.1f x memcmp (%.4f s); simulated %9.3f s = %6.2f x bound (%.3f s)\n",
        verS, verS / memcmpS, memcmpS, verSimS, verSimS / verBound, verBound);
    std::printf("  failure reports: %zu\n", host.FailReports().size());
    std::fflush(stdout);
    if (pr != 0 || vr != 0) rc = 1;
  } catch (const sim::HostRaise& e) {
    std::printf("%s FPGA: raised %s\n", kind, e.what());
    rc = 1;
  }
  VelAlgorithm::AlgorithmDestruct(alg);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t blocks = 4096;
  if (argc > 1) blocks = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
  if (blocks == 0 || blocks > 4096) blocks = 4096;
  int rc = 0;
  for (bool accel : {false, true}) {
    const pid_t pid = fork();
    if (pid == 0) _exit(RunKind(accel, blocks));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  return rc;
}
