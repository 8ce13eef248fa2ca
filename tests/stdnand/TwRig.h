// This build's NAND algorithm on a simulated programmer with the FPGA of a
// test's choice (standard, accelerated or streaming), driven as the host
// drives it: settings, an image of a few blocks, slices of it in the
// ordinary or the whole-image streaming mode, and what the devices hold.
//
// A test scheme (number kTwScheme) lays the image one to one like "None"
// and can be told to ask for the devices' on-chip ECC, to point a page's
// data elsewhere than its place in the slice, to hand out pages per DUT, or
// to leave pages out on every socket.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/FlashAlg.h"
#include "sim/board/Programmer.h"
#include "stdnand/StdNandRecords.h"

namespace tw {

constexpr uint32_t kTwScheme = 9911;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageWords = 1056;
constexpr uint32_t kPageBytes = kPageWords * 2;
constexpr uint32_t kBlockBytes = kPageBytes * kPages;
constexpr uint32_t kOtpFirstSector = 4096;
constexpr uint32_t kOtpSectors = 30;

enum class Fpga { Std, Accel, Stream };
const char* FpgaName(Fpga f);

struct SchemeKnobs {
  bool onChipEcc = false;        // QueryExpOnChipECCState answers 15
  int32_t pointerShift = 0;      // added to every common-mode data pointer
  bool perDutFirstPage = false;  // page 0 of every block handed out per DUT
  // Pages of block leaveOutBlock handed out with no data (left out on
  // every socket).
  uint32_t leaveOutBlock = 0xFFFFFFFFu;
  std::vector<uint32_t> leaveOutPages;
};
SchemeKnobs& Knobs();

struct RigConfig {
  Fpga fpga = Fpga::Stream;
  uint32_t scheme = 0;
  std::array<std::vector<uint32_t>, 4> factoryBad;
  std::map<std::string, uint32_t> settings;
  uint32_t imageBlocks = 4;
  uint32_t seed = 7;
  // When set, the base algorithm with this OTP description is built in
  // place of the device's MT29F variant.
  NAND_OTP_Info* baseOtp = nullptr;
};

class TwRig {
 public:
  explicit TwRig(const RigConfig& cfg);
  ~TwRig();
  TwRig(const TwRig&) = delete;
  TwRig& operator=(const TwRig&) = delete;

  sim::Programmer& Prog() { return *prog_; }
  sim::SimHost& Host() { return prog_->Host(); }
  sim::Board& Board() { return prog_->Board(); }
  sim::NandDevice& Dev(int dut) { return prog_->Device(dut); }
  FlashAlg* Alg() { return alg_; }
  AlgImagePaging* Paging() { return FlashAlg64::FromHandle(alg_)->ImagePaging(); }
  const RigConfig& Config() const { return cfg_; }

  // Initialize and PowerUp; the records of both are cleared.
  void Start();

  std::vector<uint8_t>& Image() { return image_; }
  // A slice of blocks [first, first + count) over the image; stream = the
  // whole-image streaming mode.
  ImagePageInfo Slice(uint32_t first, uint32_t count, bool stream);
  // Program, then verify, one slice of `slice` blocks at a time; the first
  // non-zero result.
  int ProgramAll(uint32_t slice, bool stream);
  int VerifyAll(uint32_t slice, bool stream);
  void SelectBlocks(uint32_t first, uint32_t count);

  // The physical block of a logical block (skip scheme: the l-th good block).
  uint32_t Phys(int dut, uint32_t logical) const;
  ::testing::AssertionResult DeviceHoldsImage(int dut, uint32_t first, uint32_t count);
  bool PageErased(int dut, uint32_t block, uint32_t page);
  // Raw contents of the first `blocks` physical blocks of every DUT.
  std::vector<std::vector<uint16_t>> Contents(uint32_t blocks);
  bool LogHas(const std::string& text) const;

 private:
  RigConfig cfg_;
  std::unique_ptr<sim::Programmer> prog_;
  FlashAlg* alg_ = nullptr;
  std::vector<uint8_t> image_;
};

}  // namespace tw
