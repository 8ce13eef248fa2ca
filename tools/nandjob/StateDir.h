// A state directory: the four simulated devices saved after a job, so that
// a later job (or `nandjob dump`) finds them as the earlier one left them.
// It holds one file per DUT ("dut0.nand" .. "dut3.nand") and a manifest
// ("nandjob-state.json") naming the device type, so that a directory saved
// for another device, or one that holds something else, is refused.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "sim/nand/NandDevice.h"

namespace nandjob {

// Which image the saved devices hold, as the job that programmed them
// recorded it.
struct StateImage {
  bool builtin = false;  // the built-in pattern image
  std::string source;    // the image file (absolute path); empty for the pattern
  uint64_t bytes = 0;
  uint32_t blocks = 0;
  std::string digest;  // of the image's bytes, hex
};

class StateDir {
 public:
  explicit StateDir(std::string dir) : dir_(std::move(dir)) {}

  // True when the directory holds a saved state; false when it does not
  // exist or is empty. UsageError when it holds anything else or a state of
  // another device.
  bool Exists() const;
  // Loads DUT d into dev (UsageError on a missing or damaged file).
  void Load(int dut, sim::NandDevice& dev) const;
  // Loads all four DUTs at once (one thread each: a load is a pass over the
  // file for its checksum); on failure the error of the lowest DUT.
  void LoadAll(std::array<sim::NandDevice*, 4> devs) const;
  // Saves all four devices and the manifest; false (with why, the system's
  // error text included) on failure. Crash-safe: the directory then holds
  // the old state or the new one, whole. Devices that did not change since
  // they were loaded from here are not written again.
  bool Save(std::array<sim::NandDevice*, 4> devs, std::string* why) const;
  // Completes or drops what an interrupted save left (Exists and Save call it).
  void Recover() const;

  // The image the manifest records; none when it records none.
  std::optional<StateImage> ImageGet() const;
  // What the next Save records (none: nothing).
  void ImageSet(std::optional<StateImage> image) { image_ = std::move(image); }

  std::string DutPath(int dut) const;
  std::string ManifestPath() const;
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::optional<StateImage> image_;
};

// The raw contents of blocks [first, last] in the layout of a NAND dump with
// spare data: per page 2,048 main bytes then 64 spare bytes, words high byte
// first.
bool DumpBlocks(const sim::NandDevice& dev, uint32_t first, uint32_t last, std::ostream& out);

}  // namespace nandjob
