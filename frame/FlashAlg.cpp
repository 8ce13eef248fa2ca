#include "frame/FlashAlg.h"

#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kFile = "FlashAlg";
}

FlashAlg::FlashAlg(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors)
    : FlashAlg(devParms, devPins, devSectors, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH) {}

FlashAlg::FlashAlg(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                   AlgorithmTypes::ALGO_TYPE_E algoType, PROG_API_TYPE_E apiType)
    : VelAlgorithm(devParms, devPins, algoType, apiType), m_flashApi_p(nullptr), m_devSectors_p(devSectors) {}

FlashAlg::~FlashAlg() = default;

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
  VelAlgorithm::ProgApiPtrSet(api);
  m_flashApi_p = static_cast<FlashProgAPI*>(api);
}

void FlashAlg::RaiseNotSupported(uint16_t line, const char* file) {
  // The host does not return from its raise. Before a host is known the
  // platform services only print the error.
  if (m_flashApi_p) m_flashApi_p->ExceptionThrow(ALG_ERR_NOT_SUPPORTED, line, file, nullptr);
  theLM_Phapi.ExceptionThrow(ALG_ERR_NOT_SUPPORTED, line, file, nullptr);
}

DEVSECTORS* FlashAlg::GetDevSectors() {
  return m_devSectors_p;
}

uint32_t FlashAlg::GetNumSectors() {
  return m_devParms_p ? m_devParms_p->numSectors : 0;
}

void FlashAlg::PowerUp() {
  RaiseNotSupported(__LINE__, kFile);
}
void FlashAlg::PowerDown() {
  RaiseNotSupported(__LINE__, kFile);
}
bool FlashAlg::IDCheck() {
  RaiseNotSupported(__LINE__, kFile);
  return false;
}
int FlashAlg::BlankCheck() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg::Erase() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg::Program() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg::Protect() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg::Verify() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg::Read() {
  RaiseNotSupported(__LINE__, kFile);
  return kAlgResNotSupported;
}
int FlashAlg::Function1(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::Function2(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::Function3(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::Op1(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::Op2(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::Op3(void*, int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::EraseBlock(int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::ProgramBlock(int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}
int FlashAlg::ProtectBlock(int) {
  RaiseNotSupported(__LINE__, kFile);
  return 0;
}

// ---- AlgImagePaging, Alg64 ----

AlgImagePaging::~AlgImagePaging() = default;

bool AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
  if (out) *out = nullptr;
  return query == AlgorithmTypes::ALG_SUPPORT_PAGING;
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups() {
  return m_devSectorGroups_p;
}
DEVPARMS_64* Alg64::GetDevParms64() {
  return m_devParms64_p;
}
Alg64::~Alg64() = default;
