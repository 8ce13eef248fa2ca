// The controller's debug output channel. Everything printed is kept so a test
// can read it back, and is optionally echoed to stderr.
#pragma once

#include <cstdarg>
#include <string>

namespace plat {

// printf-style output to the debug port.
void DebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void DebugVPrintf(const char* fmt, va_list ap);
// Unformatted text.
void DebugWrite(const char* text);

// Everything printed since the last clear.
std::string DebugPortText();
void DebugPortClear();
// Echo to stderr as well (off by default; NANDALG_DEBUG_ECHO=1 turns it on).
void DebugPortEcho(bool on);
// Stop keeping text (long jobs); echo still works.
void DebugPortCapture(bool on);

}  // namespace plat
