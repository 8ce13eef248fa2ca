#include "sim/nand/NandPagePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
constexpr size_t kPageBytes = NandPagePool::kPageWords * sizeof(uint16_t);
}  // namespace

// An anonymous mapping of just under 16 MiB that the kernel may back with
// huge pages, so that filling a device takes few page faults; with each
// page's hold count beside it.
struct NandPagePool::Arena {
  static constexpr uint32_t kPages = 7943;
  static constexpr size_t kBytes = size_t{kPages} * kPageBytes;
  static constexpr size_t kHuge = size_t{2} << 20;
  void* map = nullptr;
  size_t len = 0;
  std::unique_ptr<uint16_t[]> heap;  // where no mapping can be had
  uint16_t* pages = nullptr;
  uint32_t used = 0;  // pages handed out so far
  std::unique_ptr<uint16_t[]> holds{new uint16_t[kPages]()};

  Arena() {
    // One huge page more, so that the pages start on a huge-page boundary.
    len = kBytes + kHuge;
    void* m =
        ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) {
      len = 0;
      heap.reset(new uint16_t[size_t{kPages} * kPageWords]);
      pages = heap.get();
      return;
    }
    map = m;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(m) + kHuge - 1) & ~(uintptr_t{kHuge} - 1);
    pages = reinterpret_cast<uint16_t*>(at);
#ifdef MADV_HUGEPAGE
    ::madvise(pages, kBytes / kHuge * kHuge, MADV_HUGEPAGE);
#endif
  }
  ~Arena() {
    if (map) ::munmap(map, len);
  }
  // Writes one word of every memory page, so that later writes take no page
  // faults (the contents are overwritten when a page is handed out).
  void Touch() {
    volatile uint8_t* b = reinterpret_cast<volatile uint8_t*>(pages);
    for (size_t off = 0; off < kBytes; off += 4096) b[off] = 0;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
};

NandPagePool::NandPagePool() = default;

NandPagePool::~NandPagePool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  readyCv_.notify_all();
  if (readier_.joinable()) readier_.join();
}

void NandPagePool::Ready() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    readyCv_.wait(lock, [this] { return stop_ || wantSpare_; });
    if (stop_) return;
    lock.unlock();
    auto a = std::make_unique<Arena>();
    a->Touch();
    lock.lock();
    spare_ = std::move(a);
    wantSpare_ = false;
    readyCv_.notify_all();
  }
}

// Called with mu_ held. A pool on its second arena is a big one: from then
// on the helper readies each next arena ahead of use.
std::unique_ptr<NandPagePool::Arena> NandPagePool::NextArena() {
  if (arenas_.size() < 2) return std::make_unique<Arena>();
  if (!readier_.joinable()) {
    readier_ = std::thread([this] { Ready(); });
    wantSpare_ = true;
    readyCv_.notify_all();
  }
  std::unique_ptr<Arena> a;
  if (spare_) {
    a = std::move(spare_);
  } else if (wantSpare_) {
    // The helper is at it: waiting costs no more than doing it here.
    std::unique_lock<std::mutex> lock(mu_, std::adopt_lock);
    readyCv_.wait(lock, [this] { return spare_ != nullptr; });
    lock.release();
    a = std::move(spare_);
  } else {
    a = std::make_unique<Arena>();
  }
  wantSpare_ = true;
  readyCv_.notify_all();
  return a;
}

NandPagePool::Slot NandPagePool::Find(const uint16_t* p) const {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  auto it = byAddress_.upper_bound(a);
  if (it == byAddress_.begin()) return Slot{nullptr, 0};
  --it;
  Arena* arena = it->second;
  const uintptr_t off = a - it->first;
  if (off >= Arena::kBytes || off % kPageBytes) return Slot{nullptr, 0};
  return Slot{arena, static_cast<uint32_t>(off / kPageBytes)};
}

uint16_t* NandPagePool::Take() {
  uint16_t* p;
  if (!free_.empty()) {
    p = free_.back();
    free_.pop_back();
  } else {
    if (arenas_.empty() || arenas_.back()->used >= Arena::kPages) {
      arenas_.push_back(NextArena());
      byAddress_[reinterpret_cast<uintptr_t>(arenas_.back()->pages)] = arenas_.back().get();
    }
    Arena& a = *arenas_.back();
    p = a.pages + size_t{a.used++} * kPageWords;
  }
  const Slot s = Find(p);
  s.arena->holds[s.index] = 1;
  ++inUse_;
  return p;
}

uint16_t* NandPagePool::Share(uint32_t row, const uint16_t* words) {
  std::lock_guard<std::mutex> lock(mu_);
  Recent& r = recent_[row % recent_.size()];
  if (r.row == row && r.page) {
    const Slot s = Find(r.page);
    if (s.arena->holds[s.index] && s.arena->holds[s.index] < 0xFFFF &&
        std::memcmp(r.page, words, kPageBytes) == 0) {
      ++s.arena->holds[s.index];
      return r.page;
    }
  }
  uint16_t* p = Take();
  std::memcpy(p, words, kPageBytes);
  r.row = row;
  r.page = p;
  return p;
}

uint16_t* NandPagePool::Own(const uint16_t* words) {
  std::lock_guard<std::mutex> lock(mu_);
  uint16_t* p = Take();
  if (words)
    std::memcpy(p, words, kPageBytes);
  else
    std::fill(p, p + kPageWords, static_cast<uint16_t>(0xFFFF));
  return p;
}

bool NandPagePool::Holds(const uint16_t* p) const {
  std::lock_guard<std::mutex> lock(mu_);
  return Find(p).arena != nullptr;
}

bool NandPagePool::Shared(const uint16_t* p) const {
  std::lock_guard<std::mutex> lock(mu_);
  const Slot s = Find(p);
  return s.arena && s.arena->holds[s.index] > 1;
}

void NandPagePool::Release(const uint16_t* p) {
  std::lock_guard<std::mutex> lock(mu_);
  const Slot s = Find(p);
  if (!s.arena || s.arena->holds[s.index] == 0) return;
  if (--s.arena->holds[s.index] == 0) {
    free_.push_back(const_cast<uint16_t*>(p));
    --inUse_;
  }
}

uint64_t NandPagePool::PagesInUse() const {
  std::lock_guard<std::mutex> lock(mu_);
  return inUse_;
}

}  // namespace sim
