#include "platform/Kernel.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/DebugPort.h"

namespace kern {

const SIGSELECT kSelectAny[1] = {0};

namespace {

// Bookkeeping kept in front of every signal buffer.
struct SigHead {
  PROCESS sender;
  PROCESS owner;
  size_t size;
  uint64_t magic;
};
constexpr uint64_t kSigMagic = 0x5349474E414C2121ull;
// Keeps the payload aligned for any object.
constexpr size_t kHeadRoom =
    (sizeof(SigHead) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

SigHead* HeadOf(Signal* s) {
  return reinterpret_cast<SigHead*>(reinterpret_cast<uint8_t*>(s) - kHeadRoom);
}

struct Proc {
  std::string name;
  ProcEntry entry = nullptr;
  uint32_t stackSize = 0;
  uint32_t priority = 0;
  bool started = false;
  bool ended = false;
  std::deque<Signal*> queue;
  std::condition_variable cv;
  // While blocked in receive: the selection it waits with (null otherwise).
  const SIGSELECT* waitSel = nullptr;
  bool waiting = false;
};

// Never destroyed: a process thread may still wait on it when the program
// exits.
struct Kernel {
  std::mutex mu;
  std::map<PROCESS, std::unique_ptr<Proc>> procs;
  PROCESS next = 1;
  // Notified whenever a process blocks in receive or ends.
  std::condition_variable idle;
};

Kernel& K() {
  static Kernel* k = new Kernel;
  return *k;
}

thread_local PROCESS t_self = kNoProcess;

// Caller holds the lock.
PROCESS SelfLocked(Kernel& k) {
  if (t_self == kNoProcess) {
    PROCESS pid = k.next++;
    auto p = std::make_unique<Proc>();
    p->name = "thread_" + std::to_string(pid);
    p->started = true;
    k.procs[pid] = std::move(p);
    t_self = pid;
  }
  return t_self;
}

bool Admits(const SIGSELECT* sel, SIGSELECT no) {
  if (!sel || sel[0] == 0) return true;
  for (SIGSELECT i = 1; i <= sel[0]; ++i)
    if (sel[i] == no) return true;
  return false;
}

bool AnyAdmitted(const Proc& p, const SIGSELECT* sel) {
  for (Signal* s : p.queue)
    if (Admits(sel, s->sigNo)) return true;
  return false;
}

Signal* Take(Proc& p, const SIGSELECT* sel) {
  for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
    if (Admits(sel, (*it)->sigNo)) {
      Signal* s = *it;
      p.queue.erase(it);
      return s;
    }
  }
  return nullptr;
}

Signal* ReceiveImpl(const SIGSELECT* sel, bool timed, OSTIME ms) {
  Kernel& k = K();
  std::unique_lock<std::mutex> lock(k.mu);
  PROCESS self = SelfLocked(k);
  Proc& p = *k.procs[self];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (Signal* s = Take(p, sel)) {
      HeadOf(s)->owner = self;
      return s;
    }
    p.waiting = true;
    p.waitSel = sel;
    k.idle.notify_all();
    bool timedOut = false;
    if (timed)
      timedOut = p.cv.wait_until(lock, deadline) == std::cv_status::timeout;
    else
      p.cv.wait(lock);
    p.waiting = false;
    p.waitSel = nullptr;
    if (timedOut) {
      if (Signal* s = Take(p, sel)) {
        HeadOf(s)->owner = self;
        return s;
      }
      return nullptr;
    }
  }
}

void RunProcess(PROCESS pid, ProcEntry entry, std::string name) {
  t_self = pid;
  try {
    entry();
  } catch (const std::exception& e) {
    plat::DebugPrintf("kernel: process %s ended by an unhandled exception: %s\n", name.c_str(), e.what());
  } catch (...) {
    plat::DebugPrintf("kernel: process %s ended by an unhandled exception\n", name.c_str());
  }
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  k.procs[pid]->ended = true;
  k.idle.notify_all();
}

}  // namespace

Signal* alloc(size_t size, SIGSELECT sigNo) {
  size_t payload = size < sizeof(Signal) ? sizeof(Signal) : size;
  void* raw = ::operator new(kHeadRoom + payload);
  std::memset(raw, 0, kHeadRoom + payload);
  auto* head = static_cast<SigHead*>(raw);
  auto* sig = reinterpret_cast<Signal*>(static_cast<uint8_t*>(raw) + kHeadRoom);
  Kernel& k = K();
  {
    std::lock_guard<std::mutex> lock(k.mu);
    head->owner = SelfLocked(k);
  }
  head->sender = kNoProcess;
  head->size = size;
  head->magic = kSigMagic;
  sig->sigNo = sigNo;
  return sig;
}

void send(Signal** sig, PROCESS to) {
  if (!sig || !*sig) return;
  Signal* s = *sig;
  *sig = nullptr;
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  HeadOf(s)->sender = SelfLocked(k);
  auto it = k.procs.find(to);
  if (it == k.procs.end()) {
    // No such process: the buffer is dropped, as a send to a killed process.
    HeadOf(s)->magic = 0;
    ::operator delete(HeadOf(s));
    return;
  }
  HeadOf(s)->owner = to;
  it->second->queue.push_back(s);
  it->second->cv.notify_all();
}

Signal* receive(const SIGSELECT* selection) {
  return ReceiveImpl(selection, false, 0);
}

Signal* receive_w_tmo(OSTIME timeoutMs, const SIGSELECT* selection) {
  return ReceiveImpl(selection, true, timeoutMs);
}

PROCESS sender(Signal** sig) {
  return (sig && *sig) ? HeadOf(*sig)->sender : kNoProcess;
}

size_t sigsize(Signal** sig) {
  return (sig && *sig) ? HeadOf(*sig)->size : 0;
}

void free_buf(Signal** sig) {
  if (!sig || !*sig) return;
  SigHead* h = HeadOf(*sig);
  h->magic = 0;
  ::operator delete(h);
  *sig = nullptr;
}

PROCESS current_process() {
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  return SelfLocked(k);
}

PROCESS create_process(const char* name, ProcEntry entry, uint32_t stackSize, uint32_t priority) {
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  PROCESS pid = k.next++;
  auto p = std::make_unique<Proc>();
  p->name = name ? name : "";
  p->entry = entry;
  p->stackSize = stackSize;
  p->priority = priority;
  k.procs[pid] = std::move(p);
  return pid;
}

void start(PROCESS pid) {
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  auto it = k.procs.find(pid);
  if (it == k.procs.end() || it->second->started || !it->second->entry) return;
  it->second->started = true;
  // The thread outlives any waiter: processes run until the program ends.
  std::thread(RunProcess, pid, it->second->entry, it->second->name).detach();
}

const char* process_name(PROCESS pid) {
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  auto it = k.procs.find(pid);
  return it == k.procs.end() ? nullptr : it->second->name.c_str();
}

bool process_ended(PROCESS pid) {
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  auto it = k.procs.find(pid);
  return it != k.procs.end() && it->second->ended;
}

size_t queued_signals(PROCESS pid) {
  Kernel& k = K();
  std::lock_guard<std::mutex> lock(k.mu);
  auto it = k.procs.find(pid);
  return it == k.procs.end() ? 0 : it->second->queue.size();
}

bool wait_blocked(PROCESS pid, OSTIME timeoutMs) {
  Kernel& k = K();
  std::unique_lock<std::mutex> lock(k.mu);
  auto it = k.procs.find(pid);
  if (it == k.procs.end()) return false;
  Proc& p = *it->second;
  return k.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return p.ended || (p.waiting && !AnyAdmitted(p, p.waitSel)); });
}

void delay(OSTIME) {
  std::this_thread::yield();
}

}  // namespace kern
