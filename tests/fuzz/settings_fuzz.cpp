// Fuzz target: the settings-file parser. Any input either parses or is
// refused with UsageError; nothing else may escape.
#include <cstdint>

#include "tests/fuzz/FuzzFiles.h"
#include "tools/nandjob/JobOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("settings.txt", data, size);
  std::vector<nandjob::Setting> settings;
  try {
    nandjob::ParseSettingsFile(path, settings);
  } catch (const nandjob::UsageError&) {
  }
  return 0;
}
