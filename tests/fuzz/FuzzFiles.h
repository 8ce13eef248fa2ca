// Scratch files for the fuzz targets: the parsers under test read paths, so
// each input is written to a file in a directory of the process's own
// (on /dev/shm where it exists, to keep the writes in memory).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string t =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/nandjob-fuzz-XXXXXX" : "/tmp/nandjob-fuzz-XXXXXX";
    if (mkdtemp(t.data()) == nullptr) abort();
    return t;
  }();
  return dir;
}

inline std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
  return path;
}

}  // namespace fuzz
