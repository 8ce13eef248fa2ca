#include "sim/host/ModuleLoader.h"

#include <mutex>

#include "frame/lm_alg.h"

namespace sim {

namespace {
std::once_flag g_loadOnce;
kern::PROCESS g_algProc = kern::kNoProcess;
}  // namespace

kern::PROCESS ModuleLoader::Load() {
  std::call_once(g_loadOnce, [] {
    // The static initialisers ran at program load; the algorithm process
    // is created stopped and then started, as the load module's start code does.
    g_algProc = kern::create_process(kAlgProcName, lm_alg_main, kAlgProcStack, kAlgProcPriority);
    kern::start(g_algProc);
  });
  return g_algProc;
}

kern::PROCESS ModuleLoader::AlgProcess() {
  return Load();
}

void ModuleLoader::Send(kern::SIGSELECT sigNo, void* word1, size_t size) {
  kern::Signal* sig = kern::alloc(size, sigNo);
  sig->ptr = word1;
  kern::send(&sig, Load());
}

kern::Signal* ModuleLoader::WaitAnswer(kern::SIGSELECT sigNo, kern::OSTIME timeoutMs) {
  const kern::SIGSELECT sel[2] = {1, sigNo};
  return kern::receive_w_tmo(timeoutMs, sel);
}

FlashAlg* ModuleLoader::Handshake(FlashProgAPI* host) {
  Send(kSigProgApi, static_cast<ProgAPI*>(host));
  kern::Signal* ans = WaitAnswer(kSigProgApi);
  if (!ans) return nullptr;
  FlashAlg* alg = static_cast<FlashAlg*>(ans->ptr);
  kern::free_buf(&ans);
  // The algorithm process outranks the host: it finishes the handshake (its
  // last debug line) before the host's next call on the object.
  kern::wait_blocked(Load(), kAnswerTimeoutMs);
  return alg;
}

bool ModuleLoader::Destroy() {
  Send(kSigDestroy, nullptr, 4);
  kern::Signal* ans = WaitAnswer(kSigDestroy);
  if (!ans) return false;
  kern::free_buf(&ans);
  kern::wait_blocked(Load(), kAnswerTimeoutMs);
  return true;
}

}  // namespace sim
