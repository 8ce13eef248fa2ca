// Fuzz target: the image loader. Any input either loads as an image of
// whole pages, its bytes as given and FFh up to the end of its last block,
// or is refused with UsageError.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/FuzzFiles.h"
#include "tools/nandjob/JobImage.h"
#include "tools/nandjob/JobOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("image.bin", data, size);
  try {
    const nandjob::JobImage img = nandjob::LoadImageFile(path);
    if (img.bytes != size || img.Data() == nullptr) abort();
    if (size == 0 || size % nandjob::kPageBytes != 0) abort();
    if (std::memcmp(img.Data(), data, size) != 0) abort();
    for (uint64_t i = size; i < img.PaddedBytes(); ++i) {
      if (img.Data()[i] != 0xFF) abort();
    }
  } catch (const nandjob::UsageError&) {
  }
  return 0;
}
