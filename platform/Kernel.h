// Kernel services the module uses: processes and signals. Processes are
// threads; a process is created without starting and started later. Signals
// are buffers owned by one process at a time: allocated, sent to a process
// (ownership passes to the receiver), received through a selection list and
// freed. Any thread that calls in becomes a process of its own on first use,
// so the host's threads can send and receive as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kern {

using PROCESS = uint32_t;
using SIGSELECT = uint32_t;
using OSTIME = uint32_t;

constexpr PROCESS kNoProcess = 0;

// A signal buffer. Word 0 is the signal number. Word 1 of the handshake
// signals carries a pointer: a 32-bit word on the target, sized here for a
// native pointer so a 64-bit host can pass one. Further payload follows the
// header up to the size asked for at allocation.
struct Signal {
  SIGSELECT sigNo;
  void* ptr;
};

// Selection lists: element 0 is the count, then the admitted numbers.
// Count 0 admits any signal.
extern const SIGSELECT kSelectAny[1];

// A buffer of at least `size` bytes (never less than sizeof(Signal)), zeroed,
// with the given number; the caller owns it.
Signal* alloc(size_t size, SIGSELECT sigNo);
// Passes the buffer to `to` and clears the caller's pointer.
void send(Signal** sig, PROCESS to);
// Waits for the first queued signal the list admits; others stay queued in
// their order.
Signal* receive(const SIGSELECT* selection);
// As receive, but gives up after `timeoutMs` of real time (null then). For
// the host side only: a module that never answers must not hang a test.
Signal* receive_w_tmo(OSTIME timeoutMs, const SIGSELECT* selection);
PROCESS sender(Signal** sig);
size_t sigsize(Signal** sig);
void free_buf(Signal** sig);

PROCESS current_process();

// A prioritised process, created stopped. The priority is recorded only.
using ProcEntry = void (*)();
PROCESS create_process(const char* name, ProcEntry entry, uint32_t stackSize, uint32_t priority);
void start(PROCESS pid);
// Name, or null for an unknown id.
const char* process_name(PROCESS pid);
// True once the process's entry has returned or ended by an exception.
bool process_ended(PROCESS pid);
// Signals waiting for the process (tests).
size_t queued_signals(PROCESS pid);

// Waits (at most `timeoutMs` of real time) until the process is blocked in
// receive with nothing it admits queued, or has ended; false on time-out. A
// host thread uses it where the target's scheduler would let a process of
// higher priority run on until it blocks.
bool wait_blocked(PROCESS pid, OSTIME timeoutMs);

// Lets other processes run; time does not advance.
void delay(OSTIME ms);

}  // namespace kern
