// The load module's entry. The algorithm process builds the one algorithm
// object, hands it to the host in exchange for the host's interface (signal
// 3) and then serves destroy requests (signal 4) for the rest of the
// module's life. Everything else runs in the host's own process through
// direct calls on the object.
#include "frame/lm_alg.h"

#include "frame/FlashAlg.h"
#include "platform/DebugPort.h"

// Load-module configuration, in key=value lines for the loader.
#define LM_IDENTITY "NANDALG1"
const char lm_config_text[] = "OSE_LM_IDENTITY=" LM_IDENTITY
                              "\n"
                              "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                              "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                              "OSE_LM_POOL_SIZE=0x8000\n"
                              "OSE_LM_SUPERVISOR_MODE=YES\n"
                              "OSE_LM_MAIN_NAME=" LM_IDENTITY
                              "\n"
                              "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                              "OSE_LM_MAIN_PRIORITY=20\n";

// Algorithm signature section: a 40-byte title padded with zeros, then the
// build's key=value lines, the rest zero. Read by the host only.
#define LM_SIG_TITLE "Korvanta Corporation Algorithm"
const char lm_signature[kSignatureSectionLen] = LM_SIG_TITLE
    "\0\0\0\0\0\0\0\0\0\0"  // pads the 30-character title to 40 bytes
    "OS=simulated kernel 1.0\n"
    "Compiler=" __VERSION__
    "\n"
    "Builddate=" __DATE__ " " __TIME__
    "\n"
    "Encryption=0\n"
    "Signature=00000000\n";
static_assert(sizeof(LM_SIG_TITLE) - 1 + 10 == kSignatureTitleLen, "signature title field is 40 bytes");

namespace {

// Receive selections: signal 3 only, and any signal.
const kern::SIGSELECT kSelProgApi[2] = {1, kSigProgApi};

}  // namespace

void lm_alg_main() {
  LmAlgInit();
}

void LmAlgInit() {
  FlashAlg* alg = AlgoCreate();
  if (!alg) {
    plat::DebugPrintf("LmAlgInit():  Unable to create algorithm.\n");
  } else {
    // Handshake: other signals stay queued until it is done.
    kern::Signal* req = kern::receive(kSelProgApi);
    plat::DebugPrintf("LmAlgInit():  Received ptr to ProgAPI\n");
    alg->ProgApiPtrSet(static_cast<ProgAPI*>(req->ptr));

    kern::Signal* ans = kern::alloc(8, kSigProgApi);
    ans->ptr = alg;
    kern::send(&ans, kern::sender(&req));
    plat::DebugPrintf("LmAlgInit():  Sent ptr to VelAlgorithm.\n");
    kern::free_buf(&req);
  }

  for (;;) {
    kern::Signal* sig = kern::receive(kern::kSelectAny);
    if (sig->sigNo == kSigDestroy) {
      if (alg) {
        VelAlgorithm::AlgorithmDestruct(alg);
        alg = nullptr;
      }
      kern::Signal* ans = kern::alloc(4, kSigDestroy);
      kern::send(&ans, kern::sender(&sig));
    } else {
      plat::DebugPrintf("LmAlgInit(): Received unknown signal\n");
    }
    kern::free_buf(&sig);
  }
}
