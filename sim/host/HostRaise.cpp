/*
 * Formats the whole raise text once, in the constructor, so that what() only returns a pointer;
 * null strings become empty.
 */
#include "sim/host/HostRaise.h"

#include <string>

namespace sim {

HostRaise::HostRaise(uint32_t c, uint16_t l, const char* f, const char* m)
    : code(c), line(l), file(f ? f : ""), message(m ? m : ""), hasMessage(m != nullptr) {
  text = "raise " + std::to_string(code) + " at " + file + " line " + std::to_string(line);
  if (hasMessage) text += ": " + message;
}

}  // namespace sim
