#include "tools/nandjob/StateDir.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/nandjob/JobOptions.h"

namespace nandjob {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kManifest = "nandjob-state.json";
constexpr const char* kKind = "nandjob device state";
constexpr int kFormat = 1;

// The device type this build programs, as the manifest records it.
json DeviceJson() {
  return json{{"id", "2C BC 90 55 56"},
              {"blocks", sim::NandDevice::kBlocks},
              {"pages_per_block", sim::NandDevice::kPagesPerBlock},
              {"page_words", sim::NandDevice::kPageWords}};
}

}  // namespace

std::string StateDir::DutPath(int dut) const {
  return (fs::path(dir_) / ("dut" + std::to_string(dut) + ".nand")).string();
}

std::string StateDir::ManifestPath() const {
  return (fs::path(dir_) / kManifest).string();
}

bool StateDir::Exists() const {
  std::error_code ec;
  if (!fs::exists(dir_, ec)) return false;
  if (!fs::is_directory(dir_, ec)) throw UsageError("state directory " + dir_ + " is not a directory");
  if (!fs::exists(ManifestPath(), ec)) {
    if (fs::is_empty(dir_, ec)) return false;
    throw UsageError("state directory " + dir_ + " does not hold a device state (no " + kManifest + ")");
  }
  std::ifstream in(ManifestPath());
  json m = json::parse(in, nullptr, false);
  if (m.is_discarded() || !m.is_object())
    throw UsageError("state directory " + dir_ + ": " + kManifest + " is not valid JSON");
  if (m.value("kind", "") != kKind || m.value("format", 0) != kFormat)
    throw UsageError("state directory " + dir_ + ": " + kManifest + " is not a nandjob device state");
  if (!m.contains("device") || m["device"] != DeviceJson())
    throw UsageError("state directory " + dir_ + " does not hold this device (saved for " +
                     (m.contains("device") ? m["device"].dump() : std::string("no device")) + ")");
  return true;
}

void StateDir::Load(int dut, sim::NandDevice& dev) const {
  const std::string path = DutPath(dut);
  std::error_code ec;
  if (!fs::exists(path, ec)) throw UsageError("state directory " + dir_ + " has no " + path);
  if (!dev.Load(path)) throw UsageError("state file " + path + " does not hold this device or is damaged");
}

bool StateDir::Save(std::array<sim::NandDevice*, 4> devs, std::string* why) const {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) {
    *why = "cannot create state directory " + dir_ + ": " + ec.message();
    return false;
  }
  for (int d = 0; d < 4; ++d) {
    if (!devs[d]->Save(DutPath(d))) {
      *why = "cannot save " + DutPath(d);
      return false;
    }
  }
  json m{{"kind", kKind}, {"format", kFormat}, {"device", DeviceJson()}};
  std::ofstream out(ManifestPath());
  out << m.dump(2) << "\n";
  if (!out) {
    *why = "cannot write " + ManifestPath();
    return false;
  }
  return true;
}

bool DumpBlocks(const sim::NandDevice& dev, uint32_t first, uint32_t last, std::ostream& out) {
  std::vector<uint16_t> words(sim::NandDevice::kPageWords);
  std::vector<char> bytes(words.size() * 2);
  for (uint32_t b = first; b <= last; ++b) {
    for (uint32_t p = 0; p < sim::NandDevice::kPagesPerBlock; ++p) {
      dev.ReadPageRaw(b, p, words.data());
      for (size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = static_cast<char>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<char>(words[i]);
      }
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  return static_cast<bool>(out);
}

}  // namespace nandjob
