#include "platform/DebugPort.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

struct Port {
  std::mutex mu;  // the algorithm process and the host's process may both print
  std::string text;
  bool echo = [] {
    const char* e = std::getenv("NANDALG_DEBUG_ECHO");
    return e && *e && *e != '0';
  }();
  bool capture = true;
};

Port& port() {
  static Port p;
  return p;
}

}  // namespace

void DebugWrite(const char* text) {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.capture) p.text += text;
  if (p.echo) std::fputs(text, stderr);
}

void DebugVPrintf(const char* fmt, va_list ap) {
  char buf[2048];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  DebugWrite(buf);
}

void DebugPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  DebugVPrintf(fmt, ap);
  va_end(ap);
}

std::string DebugPortText() {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.text;
}

void DebugPortClear() {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mu);
  p.text.clear();
}

void DebugPortEcho(bool on) {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mu);
  p.echo = on;
}

void DebugPortCapture(bool on) {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mu);
  p.capture = on;
}

}  // namespace plat
