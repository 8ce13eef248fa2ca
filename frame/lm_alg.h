// The load module's entry: the algorithm process and the factory the device
// definition provides.
#pragma once

#include "platform/Kernel.h"

class FlashAlg;

// Builds the module's one algorithm object; null on failure. Defined by the
// device definition (tests bring their own).
FlashAlg* AlgoCreate();

// Entry of the algorithm process: creation, handshake and the destroy loop.
void lm_alg_main();
[[noreturn]] void LmAlgInit();

// Handshake signal numbers.
constexpr kern::SIGSELECT kSigProgApi = 3;
constexpr kern::SIGSELECT kSigDestroy = 4;

// The algorithm process's descriptor.
constexpr const char* kAlgProcName = "lm_alg_main";
constexpr uint32_t kAlgProcStack = 4000;
constexpr uint32_t kAlgProcPriority = 13;

// Load-module configuration text and the algorithm signature section, kept
// as data for the host; the module never reads them.
extern const char lm_config_text[];
constexpr unsigned kSignatureTitleLen = 40;
constexpr unsigned kSignatureSectionLen = 512;
extern const char lm_signature[kSignatureSectionLen];
