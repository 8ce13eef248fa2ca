// Scheme 247 "Skip BBT": the skip layout of Skip Bad Blocks, with block 0 of
// every device replaced by a block table: per socket the physical block of
// every logical block as a 16-bit big-endian number, main area only, from
// page 0 on (E = main bytes / 2 entries per page). With C = device blocks -
// limit, L = C / E and R = C mod E, pages below L are full, page L holds
// R - b entries for a socket with b bad blocks (none when b >= R), the spare
// areas and all later pages are 0xFF. Blocks from "Special partition end
// block" to the device's end are kept out of programming.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_Skip_BBT() override;

  // Builds the maps as BadBlocksReadNotify does; 1.
  int mapblock();

  // Held at full width: a device past 65535 blocks must not wrap the end
  // block (and deselect the whole device).
  uint32_t m_special_end_blk = 0;                    // first block kept out of programming
  uint16_t* m_blk_map[MAX_SOCKET_NUM] = {};          // per DUT: physical block of each logical block
  unsigned char* m_table_page[MAX_SOCKET_NUM] = {};  // per DUT one page buffer
  uint32_t m_map_cnt = 0;                            // device blocks - limit
};
