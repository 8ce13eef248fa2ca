// The NAND algorithm of this build on a simulated four-socket programmer, as
// the host drives it: the device definition's algorithm object with the
// simulated host, settings and an image of a few blocks, initialised and
// powered up, plus helpers that build image slices, select blocks and read
// what the devices hold.
//
// A test-only scheme (number kTestScheme) lays the image one to one like
// "None" and can be told to hand out per-DUT pages, to set bit-error
// allowances and block budgets, and to name pre-programmed blocks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/FlashAlg.h"
#include "sim/board/Programmer.h"

namespace ops {

constexpr uint32_t kTestScheme = 9901;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageWords = 1056;
constexpr uint32_t kPageBytes = kPageWords * 2;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;

// Standard FPGA and the accelerated one.
enum class Fpga { Std, Accel };
const char* FpgaName(Fpga f);
inline void PrintTo(Fpga f, std::ostream* os) {
  *os << FpgaName(f);
}

// What the test scheme does; reset by every rig.
struct TestSchemeKnobs {
  uint32_t perPageAllowance = 0xFFFFFFFFu;  // ErrorBitsAllowedPerSector
  uint32_t blockBudget = 0xFFFFFFFFu;       // TotallyErrorBitsAllowedInBlock
  // Pages handed out per DUT: (block, page) -> DUTs that get the page.
  std::map<std::pair<uint32_t, uint32_t>, uint8_t> perDut;
  // Pre-programmed blocks: logical block and its physical block (all DUTs).
  std::vector<std::pair<uint32_t, uint32_t>> preProg;
};
TestSchemeKnobs& Knobs();

struct RigConfig {
  Fpga fpga = Fpga::Std;
  uint32_t scheme = 0;
  std::array<std::vector<uint32_t>, 4> factoryBad;  // per DUT, ascending
  std::map<std::string, uint32_t> settings;
  uint32_t imageBlocks = 6;
  uint32_t seed = 1;
};

class OpsRig {
 public:
  explicit OpsRig(const RigConfig& cfg);
  ~OpsRig();
  OpsRig(const OpsRig&) = delete;
  OpsRig& operator=(const OpsRig&) = delete;

  sim::Programmer& Prog() { return *prog_; }
  sim::SimHost& Host() { return prog_->Host(); }
  sim::NandDevice& Dev(int dut) { return prog_->Device(dut); }
  FlashAlg* Alg() { return alg_; }
  AlgImagePaging* Paging() { return FlashAlg64::FromHandle(alg_)->ImagePaging(); }
  const RigConfig& Config() const { return cfg_; }

  // Initialize and PowerUp through the flash-algorithm interface.
  void Start();

  // The image (bus order bytes) and slices of it for program and verify.
  std::vector<uint8_t>& Image() { return image_; }
  // Replaces one page of the image (the host's copy too).
  void ImagePageFill(uint32_t block, uint32_t page, uint8_t value);
  ImagePageInfo Slice(uint32_t first, uint32_t count);
  // A slice over a buffer of its own, for read.
  ImagePageInfo ReadSlice(std::vector<uint8_t>& buf, uint32_t first, uint32_t count);

  // Host selection of class cls: only blocks in [first, first + count).
  void SelectOnly(int cls, uint32_t first, uint32_t count);
  // Both erase and program selections set to the image blocks.
  void SelectImage();

  // Operations, one slice at a time of `slice` blocks over the image.
  int ProgramAll(uint32_t slice);
  int VerifyAll(uint32_t slice);

  // The physical block logical block l takes on a DUT (skip scheme: the
  // l-th good block; others one to one).
  uint32_t Phys(int dut, uint32_t logical) const;
  // Pages of the DUT's device that differ from the image page (bus words).
  bool DevicePageEquals(int dut, uint32_t physBlock, uint32_t page, uint32_t imgBlock, uint32_t imgPage);
  bool DevicePageErased(int dut, uint32_t block, uint32_t page);
  // Every page of logical blocks [first, first + count) on the DUT holds the image.
  ::testing::AssertionResult DeviceHoldsImage(int dut, uint32_t first, uint32_t count);

  const std::vector<sim::FailReport>& Reports() { return Host().FailReports(); }
  bool LogHas(const std::string& text);

 private:
  RigConfig cfg_;
  std::unique_ptr<sim::Programmer> prog_;
  FlashAlg* alg_ = nullptr;
  std::vector<uint8_t> image_;
};

}  // namespace ops
