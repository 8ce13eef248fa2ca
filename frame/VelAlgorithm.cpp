#include "frame/VelAlgorithm.h"

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

VelAlgorithm::VelAlgorithm(DEVPARMS* devParms, DEVPINS* devPins)
    : VelAlgorithm(devParms, devPins, AlgorithmTypes::ALGO_TYPE_GENERIC, PROG_API_TYPE_PROG) {}

VelAlgorithm::VelAlgorithm(DEVPARMS* devParms, DEVPINS* devPins, AlgorithmTypes::ALGO_TYPE_E algoType,
                           PROG_API_TYPE_E apiType)
    : m_progApi_p(nullptr),
      m_devParms_p(devParms),
      m_devPins_p(devPins),
      m_algoType(algoType),
      m_apiType(apiType),
      m_baseAddrPair{},
      m_cmpDataAddr(0),
      m_cmpMaskAddr(0) {
  plat::DebugPrintf("VelAlgorithm Constructed\n");
}

void VelAlgorithm::ProgApiPtrSet(ProgAPI* api) {
  m_progApi_p = api;
  // Only a flash host interface is known to the platform services.
  if (APITypeGet() == PROG_API_TYPE_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void VelAlgorithm::Initialize() {
  if (!m_progApi_p) return;
  // Only the flash host interface has these; it is the one every host hands over.
  auto* host = static_cast<FlashProgAPI*>(m_progApi_p);
  const uint32_t devBase = host->DevBaseAddrGet();
  const uint32_t gangBase = host->GangSktBaseAddrGet();
  for (BaseAddrPair& p : m_baseAddrPair) p = {devBase, gangBase};
  m_cmpDataAddr = host->CompareDataAddrGet();
  m_cmpMaskAddr = host->CompareMaskAddrGet();
  plat::DebugPrintf("VelAlgorithm Initialized\n");
}

DEVPARMS* VelAlgorithm::GetDevParms() {
  return m_devParms_p;
}

DEVPINS* VelAlgorithm::GetDevPins() {
  return m_devPins_p;
}

AlgorithmTypes::ALGO_TYPE_E VelAlgorithm::AlgoTypeGet() {
  return m_algoType;
}

PROG_API_TYPE_E VelAlgorithm::APITypeGet() {
  return m_apiType;
}

void VelAlgorithm::PowerUp() {
  if (!m_progApi_p || !m_devParms_p) return;
  auto* host = static_cast<FlashProgAPI*>(m_progApi_p);
  host->Supply1Set(m_devParms_p->supply1, 1);
  host->Supply2Set(m_devParms_p->supply2, 1);
  host->Supply3Set(m_devParms_p->supply3, 1);
}

void VelAlgorithm::PowerDown() {
  if (!m_progApi_p) return;
  auto* host = static_cast<FlashProgAPI*>(m_progApi_p);
  host->Supply1Set(0, 1);
  host->Supply2Set(0, 1);
  host->Supply3Set(0, 1);
}

void VelAlgorithm::AlgorithmDestruct(VelAlgorithm* handle) {
  if (!handle) return;
  // Concrete classes answer without flag bits; mask them all the same so a
  // flagged answer cannot leave the object alive.
  const uint32_t kind =
      static_cast<uint32_t>(handle->AlgoTypeGet()) & ~AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF;
  // The kinds destroyed here hand out their flash-algorithm part as the
  // handle; other kinds are left alone (and are not cast).
  auto flash = [handle] { return static_cast<FlashAlg*>(handle); };
  switch (kind) {
    case AlgorithmTypes::ALGO_TYPE_3:
    case AlgorithmTypes::ALGO_TYPE_4:
      delete flash();
      break;
    case AlgorithmTypes::ALGO_TYPE_FLASH_PAGING:
    case AlgorithmTypes::ALGO_TYPE_8:
    case AlgorithmTypes::ALGO_TYPE_9: {
      FlashAlg64* full = FlashAlg64::FromHandle(flash());
      if (static_cast<uint32_t>(handle->m_algoType) & AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF) {
        plat::DebugPrintf("VelAlg Destruct: manual delete from LM_Phapi buffer\n");
        full->~FlashAlg64();
        LM_Phapi::AlignedBufFree(full);
      } else {
        delete full;
      }
      break;
    }
    case AlgorithmTypes::ALGO_TYPE_6:
      delete FlashAlg64::FromHandle(flash());
      break;
    default:
      break;
  }
}
