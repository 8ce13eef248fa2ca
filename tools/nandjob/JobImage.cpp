#include "tools/nandjob/JobImage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/nandjob/FileGuard.h"
#include "tools/nandjob/JobOptions.h"

namespace nandjob {

JobImage LoadImageFile(const std::string& path) {
  // A directory opens as a stream on this platform and reports a nonsense size.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw UsageError("cannot read image " + path + ": is a directory");
  InputFileCheck(path, "image");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw UsageError("cannot read image " + path + ": " + std::strerror(errno));
  const std::streamoff size = in.tellg();
  if (size < 0) throw UsageError("cannot read image " + path + ": not a regular file");
  uint64_t n = static_cast<uint64_t>(size);
  if (n == 0) throw UsageError("image " + path + " is empty");
  if (n % kPageBytes != 0)
    throw UsageError("image " + path + " is " + std::to_string(n) + " bytes, not a whole number of " +
                     std::to_string(kPageBytes) + "-byte pages");
  const uint64_t withOtp = kOtpImageOffset + uint64_t{kOtpPages} * kPageBytes;
  if (n > withOtp)
    throw UsageError("image " + path + " is " + std::to_string(n) +
                     " bytes, larger than the device with its " + "OTP pages (" + std::to_string(withOtp) +
                     " bytes)");
  JobImage img;
  img.source = path;
  img.otp.assign(uint64_t{kOtpPages} * kPageBytes, 0xFF);
  if (n > kOtpImageOffset) {
    in.seekg(static_cast<std::streamoff>(kOtpImageOffset));
    if (!in.read(reinterpret_cast<char*>(img.otp.data()), static_cast<std::streamsize>(n - kOtpImageOffset)))
      throw UsageError("cannot read image " + path + ": read error");
  }
  if (n > kDeviceBytes) n = kDeviceBytes;
  img.bytes = n;
  img.blocks = static_cast<uint32_t>((n + kBlockBytes - 1) / kBlockBytes);
  img.data.assign(uint64_t{img.blocks} * kBlockBytes, 0xFF);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(img.data.data()), static_cast<std::streamsize>(n)))
    throw UsageError("cannot read image " + path + ": read error");
  return img;
}

JobImage PatternImage(uint32_t blocks) {
  JobImage img;
  img.source = "built-in pattern";
  img.blocks = blocks;
  img.bytes = uint64_t{blocks} * kBlockBytes;
  img.data.resize(img.bytes);
  img.otp.assign(uint64_t{kOtpPages} * kPageBytes, 0xFF);
  for (size_t i = 0; i < img.otp.size(); ++i)
    img.otp[i] = static_cast<uint8_t>(0x5A ^ (i * 13) ^ (i / kPageBytes));
  uint8_t* p = img.data.data();
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t pg = 0; pg < kPagesPerBlock; ++pg) {
      const uint32_t row = b * kPagesPerBlock + pg;
      for (uint32_t w = 0; w < kPageBytes / 2; ++w) {
        uint16_t v;
        if (w < 1024)
          v = static_cast<uint16_t>((row * 0x9E37u) ^ (w * 0x0101u) ^ (w >> 3));
        else if (w == 1024)
          v = 0xFFFF;  // bad-block mark position: a good block
        else
          v = static_cast<uint16_t>(0xA500u | ((row + w) & 0xFFu));
        *p++ = static_cast<uint8_t>(v >> 8);
        *p++ = static_cast<uint8_t>(v);
      }
    }
  }
  return img;
}

}  // namespace nandjob
