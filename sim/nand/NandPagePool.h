// Page storage for simulated NAND devices: pages of 1,056 words in large
// arenas, each page reference counted. The devices of one board share a
// pool, so that sockets programmed with the same data keep one copy of each
// page: a device's first program of a page takes the page another device
// made last for the same row when the words are the same, and a device
// changes a page others hold only after taking its own copy.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class NandPagePool {
 public:
  static constexpr uint32_t kPageWords = 1056;

  NandPagePool();
  ~NandPagePool();
  NandPagePool(const NandPagePool&) = delete;
  NandPagePool& operator=(const NandPagePool&) = delete;

  // A page holding `words` for row `row`: the last page made for that row
  // when it holds the same words (then shared), else a new one of its own.
  uint16_t* Share(uint32_t row, const uint16_t* words);
  // A new page of the caller's own, a copy of `words` (all FFFFh if null).
  uint16_t* Own(const uint16_t* words);
  // True when p is one of the pool's pages.
  bool Holds(const uint16_t* p) const;
  // True when more than one holder has page p (one of the pool's).
  bool Shared(const uint16_t* p) const;
  // Gives up one hold of page p (one of the pool's); the last frees it.
  void Release(const uint16_t* p);
  // Pages in use (each shared page once).
  uint64_t PagesInUse() const;

 private:
  struct Arena;
  struct Slot {
    Arena* arena;
    uint32_t index;
  };
  Slot Find(const uint16_t* p) const;
  uint16_t* Take();
  std::unique_ptr<Arena> NextArena();
  void Ready();

  mutable std::mutex mu_;  // the devices of one board may load at once
  std::vector<std::unique_ptr<Arena>> arenas_;
  std::map<uintptr_t, Arena*> byAddress_;  // arena by the address of its first page
  std::vector<uint16_t*> free_;
  uint64_t inUse_ = 0;
  struct Recent {
    uint32_t row = ~0u;
    uint16_t* page = nullptr;
  };
  std::array<Recent, 64> recent_{};  // by row, the pages made last
  // Once a pool fills more than one arena, a helper thread maps and touches
  // the next arena while the current one fills, so that the kernel's
  // clearing of fresh memory is not paid on the device's own thread.
  std::thread readier_;
  std::condition_variable readyCv_;
  std::unique_ptr<Arena> spare_;  // a touched arena, ready to use
  bool wantSpare_ = false;
  bool stop_ = false;
};

}  // namespace sim
