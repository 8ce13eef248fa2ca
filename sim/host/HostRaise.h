// What the simulated host's ExceptionThrow throws: the raise unwinds through
// the module to the host's call as this exception.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace sim {

struct HostRaise : std::exception {
  uint32_t code = 0;
  uint16_t line = 0;
  std::string file;
  std::string message;  // empty when none was given
  bool hasMessage = false;
  std::string text;  // "raise N at FILE line L: MESSAGE"

  HostRaise(uint32_t c, uint16_t l, const char* f, const char* m);
  const char* what() const noexcept override { return text.c_str(); }
};

}  // namespace sim
