#include "tools/nandjob/StateDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "sim/SideBySide.h"
#include "tools/nandjob/JobOptions.h"
#include "tools/nandjob/StateLock.h"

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

// True when the directory holds nothing or only the lock file a runner
// leaves there.
bool HoldsOnlyLock(const std::string& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != StateLock::kLockName) return false;
  }
  return !ec;
}

// Refuses (UsageError, one line) a manifest that is not a regular file, not
// JSON, or not of this format and device; a field of the wrong type is
// refused like a wrong value.
void ManifestCheck(const std::string& path, const std::string& dir) {
  std::error_code ec;
  const std::string where = "state directory " + dir + ": " + kManifest;
  if (!fs::is_regular_file(path, ec)) throw UsageError(where + " is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError(where + " cannot be read: " + std::strerror(errno));
  // The manifest is a few lines; anything much larger is not one.
  constexpr std::streamsize kMaxManifestBytes = 64 * 1024;
  std::string text(static_cast<size_t>(kMaxManifestBytes) + 1, '\0');
  in.read(text.data(), kMaxManifestBytes + 1);
  if (in.bad()) throw UsageError(where + " cannot be read");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > static_cast<size_t>(kMaxManifestBytes))
    throw UsageError(where + " is not a nandjob device state");
  const json m = json::parse(text, nullptr, false);
  if (m.is_discarded() || !m.is_object()) throw UsageError(where + " is not valid JSON");
  const auto kind = m.find("kind");
  const auto format = m.find("format");
  if (kind == m.end() || !kind->is_string() || *kind != kKind || format == m.end() ||
      !format->is_number_integer() || *format != kFormat)
    throw UsageError(where + " is not a nandjob device state");
  const auto device = m.find("device");
  if (device == m.end() || *device != DeviceJson())
    throw UsageError("state directory " + dir + " does not hold this device (saved for " +
                     (device != m.end() ? device->dump() : std::string("no device")) + ")");
}

// Files being written sit beside their targets under these suffixes.
constexpr const char* kNew = ".new";  // complete, waiting for its rename
constexpr const char* kTmp = ".tmp";  // being written

// Flushes a file or directory to the disk; false (errno set) on failure.
bool SyncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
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
  Recover();
  if (!fs::exists(fs::symlink_status(ManifestPath(), ec))) {
    if (HoldsOnlyLock(dir_)) return false;
    throw UsageError("state directory " + dir_ + " does not hold a device state (no " + kManifest + ")");
  }
  ManifestCheck(ManifestPath(), dir_);
  return true;
}

std::optional<StateImage> StateDir::ImageGet() const {
  std::ifstream in(ManifestPath());
  const json m = json::parse(in, nullptr, false);
  if (m.is_discarded() || !m.is_object() || !m.contains("image")) return std::nullopt;
  const json& i = m["image"];
  if (!i.is_object() || !i.value("built_in", json()).is_boolean() || !i.value("source", json()).is_string() ||
      !i.value("bytes", json()).is_number_unsigned() || !i.value("blocks", json()).is_number_unsigned() ||
      !i.value("digest", json()).is_string())
    return std::nullopt;
  StateImage out;
  out.builtin = i["built_in"];
  out.source = i["source"];
  out.bytes = i["bytes"];
  out.blocks = i["blocks"];
  out.digest = i["digest"];
  return out;
}

void StateDir::Load(int dut, sim::NandDevice& dev) const {
  const std::string path = DutPath(dut);
  std::error_code ec;
  if (!fs::exists(path, ec)) throw UsageError("state directory " + dir_ + " has no " + path);
  // A FIFO would block the load; a directory reads as a stream error.
  if (!fs::is_regular_file(path, ec)) throw UsageError("state file " + path + " is not a regular file");
  std::string why;
  if (!dev.Load(path, &why))
    throw UsageError("state file " + path + " does not hold this device or is damaged: " + why);
}

void StateDir::LoadAll(std::array<sim::NandDevice*, 4> devs) const {
  sim::SideBySide(4, [this, &devs](size_t d) { Load(static_cast<int>(d), *devs[d]); });
}

// A save writes every changed device file beside its target (".new"), then
// the manifest beside its own (".tmp", renamed to ".new" once complete: the
// commit point), then renames the device files and the manifest last. A
// save interrupted before the commit point left the old state untouched and
// its ".new" files are dropped here; one interrupted after it is completed.
void StateDir::Recover() const {
  std::error_code ec;
  const std::string manifestNew = ManifestPath() + kNew;
  const bool committed = fs::is_regular_file(manifestNew, ec);
  for (int d = 0; d < 4; ++d) {
    const std::string pending = DutPath(d) + kNew;
    if (!fs::exists(pending, ec)) continue;
    if (committed)
      fs::rename(pending, DutPath(d), ec);
    else
      fs::remove(pending, ec);
  }
  if (committed) fs::rename(manifestNew, ManifestPath(), ec);
  fs::remove(ManifestPath() + kTmp, ec);
}

bool StateDir::Save(std::array<sim::NandDevice*, 4> devs, std::string* why) const {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) {
    *why = "cannot create state directory " + dir_ + ": " + ec.message();
    return false;
  }
  Recover();
  std::array<bool, 4> write{};
  bool any = !fs::exists(ManifestPath(), ec);
  for (int d = 0; d < 4; ++d) {
    // A device loaded from (or saved to) its file and not changed since is
    // not written again.
    write[d] = !devs[d]->UnchangedSince(DutPath(d)) || !fs::exists(DutPath(d), ec);
    any = any || write[d];
  }
  if (!any) return true;
  auto dropPending = [&] {
    for (int d = 0; d < 4; ++d) fs::remove(DutPath(d) + kNew, ec);
    fs::remove(ManifestPath() + kTmp, ec);
  };
  // The devices are written at once, one thread each (each a pass over
  // its pages and a flush to the disk); the first failure in DUT order is
  // the one reported.
  std::array<bool, 4> saved{};
  std::array<std::string, 4> errs;
  sim::SideBySide(4, [this, &write, &devs, &saved, &errs](size_t d) {
    if (write[d]) saved[d] = devs[d]->Save(DutPath(static_cast<int>(d)) + kNew, &errs[d]);
  });
  for (int d = 0; d < 4; ++d) {
    if (!write[d] || saved[d]) continue;
    *why = "cannot save " + DutPath(d) + ": " + errs[d];
    dropPending();
    return false;
  }
  const std::string tmp = ManifestPath() + kTmp;
  {
    json m{{"kind", kKind}, {"format", kFormat}, {"device", DeviceJson()}};
    if (image_)
      m["image"] = {{"built_in", image_->builtin},
                    {"source", image_->source},
                    {"bytes", image_->bytes},
                    {"blocks", image_->blocks},
                    {"digest", image_->digest}};
    std::ofstream out(tmp, std::ios::trunc);
    out << m.dump(2) << "\n";
    out.close();
    if (!out || !SyncPath(tmp, false)) {
      *why = "cannot write " + ManifestPath() + ": " + std::strerror(errno ? errno : EIO);
      dropPending();
      return false;
    }
  }
  fs::rename(tmp, ManifestPath() + kNew, ec);
  if (ec || !SyncPath(dir_, true)) {
    *why = "cannot write " + ManifestPath() + ": " + (ec ? ec.message() : std::string(std::strerror(errno)));
    dropPending();
    fs::remove(ManifestPath() + kNew, ec);
    return false;
  }
  // Committed: from here on the new state is complete on disk; the renames
  // finish it (or the next Recover does).
  for (int d = 0; d < 4; ++d) {
    if (!write[d]) continue;
    fs::rename(DutPath(d) + kNew, DutPath(d), ec);
    if (ec) {
      *why = "cannot save " + DutPath(d) + ": " + ec.message();
      return false;
    }
  }
  fs::rename(ManifestPath() + kNew, ManifestPath(), ec);
  if (ec) {
    *why = "cannot write " + ManifestPath() + ": " + ec.message();
    return false;
  }
  SyncPath(dir_, true);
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
