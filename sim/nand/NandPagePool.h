// Page storage for simulated NAND devices: pages of 1,056 words in large
// arenas, each page reference counted. The devices of one board share a
// pool, so that sockets programmed with the same data keep one copy of each
// page: a device's first program of a page takes the page another device
// made last for the same row when the words are the same, and a device
// changes a page others hold only after taking its own copy.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sim {

class NandPagePool {
 public:
  static constexpr uint32_t kPageWords = 1056;
  // Pages per arena. An arena is 16 MiB on a 16 MiB boundary: a page's
  // address gives its arena, and the hold counts fill the arena's tail.
  static constexpr uint32_t kArenaPages = 7936;

  NandPagePool();
  ~NandPagePool();
  NandPagePool(const NandPagePool&) = delete;
  NandPagePool& operator=(const NandPagePool&) = delete;

  // A page holding `words` for row `row`: the last page made for that row
  // when it holds the same words (then shared), else a new one of its own.
  uint16_t* Share(uint32_t row, const uint16_t* words);
  // A new page of the caller's own, a copy of `words` (all FFFFh if null).
  uint16_t* Own(const uint16_t* words);
  // The caller's page p (one of the pool's) made its own to change: p when
  // no one else holds it, else a copy, the caller's hold of p given up.
  uint16_t* Unshare(uint16_t* p);
  // True when p is one of the pool's pages.
  bool Holds(const uint16_t* p) const;
  // True when more than one holder has page p (one of the pool's).
  bool Shared(const uint16_t* p) const;
  // Gives up one hold of page p (one of the pool's); the last frees it.
  void Release(const uint16_t* p);
  // Gives up one hold of each of the n pages (all the pool's), at once.
  void Release(uint16_t* const* pages, size_t n);
  // Pages in use (each shared page once).
  uint64_t PagesInUse() const;

 private:
  struct Arena;
  // Guards the pages and their counts: one uncontended exchange to take,
  // a plain store to give back (devices of one board may load at once).
  class Lock {
   public:
    void lock();
    void unlock() { held_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> held_{false};
  };
  bool Member(const uint16_t* p) const;
  uint16_t* Take();
  void Drop(const uint16_t* p);
  void NextArena();
  void StartReadier();
  void Ready();

  mutable Lock mu_;
  std::vector<std::unique_ptr<Arena>> arenas_;  // in the order made; the last one fills
  std::vector<uintptr_t> bases_;                // the arenas' addresses, sorted
  std::vector<uint16_t*> free_;
  uint64_t inUse_ = 0;
  struct Recent {
    uint32_t row = ~0u;
    uint16_t* page = nullptr;
  };
  std::array<Recent, 64> recent_{};  // by row, the pages made last
  // Once a pool's first arena is well begun, helper threads have the kernel
  // provide the memory of the rest of it and of the arenas after it, a few
  // ahead of use, so that the clearing of fresh memory is not paid on the
  // device's own thread.
  std::mutex readyMu_;
  std::condition_variable readyCv_;
  std::vector<std::thread> readiers_;
  std::vector<std::unique_ptr<Arena>> spares_;  // next arenas, memory provided
  uint32_t making_ = 0;                         // arenas the helpers are at
  Arena* warm_ = nullptr;                       // an arena in use whose rest a helper provides
  size_t warmFrom_ = 0;
  bool wantSpares_ = false;
  bool stop_ = false;
  std::atomic<bool> stopping_{false};  // stop_, for the helpers at work
};

}  // namespace sim
