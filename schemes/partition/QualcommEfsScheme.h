// Common base of the Qualcomm EFS schemes: an image of a boot/code area and
// a file-system area, laid through one block map per DUT. The settings
// "EFS: Device Start block", "EFS: Image Start block" and "EFS: Boot/Code
// Partition Size" are read at Initialize; each scheme fills the maps from
// the DUTs' bad-block lists its own way.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"

// The settings and map steps the EFS schemes share.
namespace efs {

constexpr uint32_t kDefaultImgStart = 1023;
constexpr uint32_t kDefaultDevStart = 1023;
constexpr uint32_t kDefaultCodeSize = 900;

// Listed bad blocks b of the DUT with b <= limit.
uint32_t BadUpTo(const BadBlockMgr& s, int dut, uint32_t limit);
// True when block is one of the DUT's listed bad blocks.
bool Listed(const BadBlockMgr& s, int dut, uint32_t block);
// Writes the line to the event log and reports the DUT failing a read;
// true when the host answers stop.
bool FailDut(BadBlockMgr& s, int dut, const char* line);
// One past the last image block whose file-system place lies inside the
// device when no block is bad.
uint64_t FileSystemEnd(BadBlockMgr& s, uint32_t imgStart, uint32_t devStart);
// Deselects for programming the image blocks from FileSystemEnd on: their
// place would lie past the device's end.
void DeselectBeyondDevice(BadBlockMgr& s, uint32_t imgStart, uint32_t devStart);
// A DUT whose bad blocks push file-system blocks past the device's end: the
// blocks stay unmapped and the DUT is reported failing once.
void ReportPastEnd(BadBlockMgr& s, int dut);

}  // namespace efs

class QualcommEfsScheme : public BBMgr_Qualcomm {
 public:
  // Public so that the schemes built on it inherit it.
  QualcommEfsScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The image's page, left out on a DUT that has no block for it.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  ~QualcommEfsScheme() override;

  uint32_t m_efs_img_start;  // first image block of the file-system area
  uint32_t m_efs_dev_start;  // device block that receives it
  uint32_t m_efs_padding;    // device blocks for the code area's bad blocks
  uint32_t m_efs_code_size;  // image blocks of the boot/code area
  const char* m_efs_dev_start_name;
  const char* m_efs_img_start_name;
  const char* m_efs_code_size_name;
  uint32_t* m_blk_map[4];  // per DUT: physical block per logical block

 protected:
  // Settings, the maps, and the gap of the image deselected for
  // programming, with the raise site of the scheme's file.
  void InitializeEfs(unsigned short line, const char* file);
  // Fails a DUT whose bad blocks up to the device's file-system start
  // outnumber the padding; true when the host answers stop.
  bool PaddingFail(int dut);

  // The map place of device block p: unmapped past the device's end.
  uint32_t Place(uint64_t p) const;
  // Steps p and k over the run of listed bad blocks list[k].. at p.
  static void SkipRun(const BadBlkTable* list, uint32_t cnt, uint64_t& p, uint32_t& k);
  // The DUT's map cleared, then the code area from block 0 on its good
  // blocks; p and k are left behind the code area. Returns the next
  // logical block.
  uint32_t CodeAreaMap(int dut, uint64_t& p, uint32_t& k);
  // The file-system area from logical block lb on the DUT's good blocks
  // from the device start; a DUT whose blocks run past the device's end is
  // reported failing.
  void FileSystemMap(int dut, uint32_t lb);
};
