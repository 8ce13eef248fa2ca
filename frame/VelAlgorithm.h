// Root of every algorithm: the host interface pointer, the device records,
// the algorithm and host-interface kinds, and power.
#pragma once

#include <cstdint>

#include "frame/AlgorithmTypes.h"
#include "frame/DevDefs.h"
#include "frame/ProgAPI.h"

class FlashAlg;

class VelAlgorithm {
 public:
  VelAlgorithm(DEVPARMS* devParms, DEVPINS* devPins);
  VelAlgorithm(DEVPARMS* devParms, DEVPINS* devPins, AlgorithmTypes::ALGO_TYPE_E algoType,
               PROG_API_TYPE_E apiType);

  // Virtual operations in slot order.
  virtual void ProgApiPtrSet(ProgAPI* api);
  virtual void Initialize();
  virtual DEVPARMS* GetDevParms();
  virtual DEVPINS* GetDevPins();
  virtual AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet();
  virtual PROG_API_TYPE_E APITypeGet();
  virtual void PowerUp();
  virtual void PowerDown();

  // Destroys the algorithm the handle names (its flash-algorithm part), by
  // kind; an object living in the aligned arena gives its block back.
  static void AlgorithmDestruct(VelAlgorithm* handle);

  // One {device base, gang-socket base} pair.
  struct BaseAddrPair {
    uint32_t devBase;
    uint32_t gangSktBase;
  };

 protected:
  // Not virtual: the flash-algorithm part carries the virtual destructor.
  ~VelAlgorithm() = default;

  ProgAPI* m_progApi_p;
  DEVPARMS* m_devParms_p;
  DEVPINS* m_devPins_p;
  AlgorithmTypes::ALGO_TYPE_E m_algoType;  // high bits may carry flags
  PROG_API_TYPE_E m_apiType;
  BaseAddrPair m_baseAddrPair[3];
  uint32_t m_cmpDataAddr;
  uint32_t m_cmpMaskAddr;
};
