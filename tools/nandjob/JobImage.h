// The job's image as the host holds it: the bytes in the device's page
// layout (per page 2,048 main bytes then 64 spare bytes, 16-bit words high
// byte first), padded with FFh to whole blocks so that every slice the host
// hands over covers whole blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nandjob {

constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr uint32_t kDeviceBlocks = 4096;
constexpr uint64_t kDeviceBytes = uint64_t{kBlockBytes} * kDeviceBlocks;
constexpr uint32_t kDefaultImageBlocks = 64;
// OTP page k sits at byte kOtpImageOffset + k * kPageBytes of an image that
// extends past the main array (its sector's first bus word times two).
constexpr uint32_t kOtpPages = 30;
constexpr uint64_t kOtpImageOffset = 0x21000000u;
constexpr uint32_t kOtpFirstSector = kDeviceBlocks;

struct JobImage {
  std::string source;         // file name, or "built-in pattern"
  uint64_t bytes = 0;         // as given (whole pages)
  uint32_t blocks = 0;        // blocks the image touches
  std::vector<uint8_t> data;  // blocks * kBlockBytes
  std::vector<uint8_t> otp;   // kOtpPages pages, FFh where the image has none
};

// Reads and checks an image file (UsageError on any problem).
JobImage LoadImageFile(const std::string& path);
// The built-in pattern: every main word differs by block, page and
// position; spare word 0 (the bad-block mark position) stays FFFFh.
JobImage PatternImage(uint32_t blocks);

}  // namespace nandjob
