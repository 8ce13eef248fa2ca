// The interfaces through which the host calls an algorithm: the flash
// operations (FlashAlg), program/verify/read of one image slice
// (AlgImagePaging), the 64-bit device description (Alg64), and FlashAlg64,
// which joins them and gives every operation a default that raises
// "not supported" (33).
//
// The host holds an algorithm by its FlashAlg part. A FlashAlg64 object
// starts with its AlgImagePaging part, then the FlashAlg part, then Alg64;
// the full object is reached from the handle by a static cast.
//
// Note for derived classes: FlashAlg's Program()/Verify()/Read() and the
// image-paging overloads share names; a class overriding one form should
// bring the other in with a using-declaration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/AlgorithmTypes.h"
#include "frame/DevDefs.h"
#include "frame/ProgAPI.h"
#include "frame/VelAlgorithm.h"

// One image slice as the host hands it over; the host builds it.
struct ImagePageInfo {
  uint8_t* beg_data_p;    // first byte of the slice in host memory
  uint8_t* end_data_p;    // last valid byte (inclusive)
  uint32_t data_offs_lo;  // image byte offset of beg_data_p, low word
  uint32_t first_sect;    // first block of the slice
  uint32_t num_sects;     // blocks in the slice
  uint8_t host_rsvd1;
  uint8_t host_rsvd2;
  uint16_t host_rsvd3;
  uint16_t host_rsvd4;
  uint8_t host_rsvd5;
  uint8_t host_pad;
  uint32_t data_offs_hi;  // image byte offset of beg_data_p, high word
  uint32_t xfer_mode;     // 4 = whole-image streaming
  uint32_t host_rsvd6;
  uint64_t stream_offs;  // where streaming starts; all ones = use the data offset

  uint64_t DataOffset() const { return (uint64_t{data_offs_hi} << 32) | data_offs_lo; }
};

// The host builds the record: its fields keep the target's order and
// packing, with pointers of this machine's width.
static_assert(offsetof(ImagePageInfo, data_offs_lo) == 2 * sizeof(void*) &&
                  offsetof(ImagePageInfo, host_rsvd1) == 2 * sizeof(void*) + 12 &&
                  offsetof(ImagePageInfo, host_rsvd5) == 2 * sizeof(void*) + 18 &&
                  offsetof(ImagePageInfo, data_offs_hi) == 2 * sizeof(void*) + 20 &&
                  offsetof(ImagePageInfo, host_rsvd6) == 2 * sizeof(void*) + 28 &&
                  offsetof(ImagePageInfo, stream_offs) == 2 * sizeof(void*) + 32,
              "ImagePageInfo layout is shared with the host");

// Transfer mode of whole-image streaming.
constexpr uint32_t kXferModeStream = 4;

// Result the unsupported whole-device operations are declared to give.
constexpr int kAlgResNotSupported = 2;

class FlashAlg : public VelAlgorithm {
 public:
  FlashAlg(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors);
  // For concrete algorithms of another kind (the image-paging kind 5).
  FlashAlg(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, AlgorithmTypes::ALGO_TYPE_E algoType,
           PROG_API_TYPE_E apiType);

  void ProgApiPtrSet(ProgAPI* api) override;
  void PowerUp() override;
  void PowerDown() override;

  // Virtual operations after PowerDown, in slot order.
  virtual bool IDCheck();
  virtual int BlankCheck();
  virtual int Erase();
  virtual int Program();
  virtual int Protect();
  virtual int Verify();
  virtual DEVSECTORS* GetDevSectors();
  virtual uint32_t GetNumSectors();
  virtual int Read();
  virtual int Function1(void* arg, int n);
  virtual int Function2(void* arg, int n);
  virtual int Function3(void* arg, int n);
  virtual int Op1(void* arg, int n);
  virtual int Op2(void* arg, int n);
  virtual int Op3(void* arg, int n);
  virtual int EraseBlock(int block);
  virtual int ProgramBlock(int block);
  virtual int ProtectBlock(int block);
  virtual ~FlashAlg();

  FlashProgAPI* FlashApiGet() const { return m_flashApi_p; }

 protected:
  // Raises 33 through the host copy with the given file name; with no host
  // the platform services print the error and this returns.
  void RaiseNotSupported(uint16_t line, const char* file);

  FlashProgAPI* m_flashApi_p;
  DEVSECTORS* m_devSectors_p;
};

class AlgImagePaging {
 public:
  virtual ~AlgImagePaging();
  virtual int Program(ImagePageInfo& info) = 0;
  virtual int Verify(ImagePageInfo& info) = 0;
  virtual int VerifySecProt() = 0;
  virtual int Read(ImagePageInfo& info) = 0;
  // Stores null in *out when out is given; true for ALG_SUPPORT_PAGING only.
  virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out);
};

class Alg64 {
 public:
  Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64)
      : m_devSectorGroups_p(groups), m_devParms64_p(parms64) {}
  virtual DEVSECTORGROUPS* GetDevSectorGroups();
  virtual DEVPARMS_64* GetDevParms64();
  virtual ~Alg64();

 protected:
  DEVSECTORGROUPS* m_devSectorGroups_p;
  DEVPARMS_64* m_devParms64_p;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
 public:
  FlashAlg64(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
             AlgorithmTypes::ALGO_TYPE_E algoType = AlgorithmTypes::ALGO_TYPE_FLASH_PAGING,
             DEVSECTORGROUPS* groups = nullptr, DEVPARMS_64* parms64 = nullptr);
  ~FlashAlg64() override;

  // Image-paging side.
  int Program(ImagePageInfo& info) override;
  int Verify(ImagePageInfo& info) override;
  int VerifySecProt() override;
  int Read(ImagePageInfo& info) override;
  virtual int ReadSecProt();

  // Flash-algorithm side.
  void PowerUp() override;
  void PowerDown() override;
  bool IDCheck() override;
  int BlankCheck() override;
  int Erase() override;
  int Program() override;
  int Protect() override;
  int Verify() override;
  int Read() override;
  int Function1(void* arg, int n) override;
  int Function2(void* arg, int n) override;
  int Function3(void* arg, int n) override;
  int Op1(void* arg, int n) override;
  int Op2(void* arg, int n) override;
  int Op3(void* arg, int n) override;
  int EraseBlock(int block) override;
  int ProgramBlock(int block) override;
  int ProtectBlock(int block) override;

  // The full object and its image-paging part, from the host's handle.
  static FlashAlg64* FromHandle(FlashAlg* handle) { return static_cast<FlashAlg64*>(handle); }
  AlgImagePaging* ImagePaging() { return this; }
};
