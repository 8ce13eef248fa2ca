#include "sim/nand/NandPagePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace sim {

namespace {
constexpr size_t kPageBytes = NandPagePool::kPageWords * sizeof(uint16_t);
constexpr size_t kArenaBytes = size_t{1} << 24;  // also the arenas' alignment
constexpr size_t kPagesBytes = size_t{NandPagePool::kArenaPages} * kPageBytes;
constexpr size_t kHuge = size_t{2} << 20;
static_assert(kPagesBytes + NandPagePool::kArenaPages * sizeof(uint16_t) <= kArenaBytes,
              "the hold counts fit behind the pages");
// Pages of the first arena handed out before the helpers start: pools of
// small tests never start it.
constexpr uint32_t kWarmAt = NandPagePool::kArenaPages / 2;
// Helper threads, and arenas they keep ready or at hand: the kernel clears
// fresh memory at about the rate a full-speed job fills it, one thread alone
// falls behind.
constexpr unsigned kHelpers = 3;
constexpr size_t kAhead = 4;

uint8_t* BaseOf(const uint16_t* p) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kArenaBytes - 1});
}

uint16_t* HoldsAt(uint8_t* base) {
  return reinterpret_cast<uint16_t*>(base + kPagesBytes);
}

// The hold count of page p (one of a pool's).
uint16_t& HoldOf(const uint16_t* p) {
  uint8_t* base = BaseOf(p);
  const size_t index = static_cast<size_t>(reinterpret_cast<const uint8_t*>(p) - base) / kPageBytes;
  return HoldsAt(base)[index];
}
}  // namespace

// An anonymous mapping of 16 MiB on a 16 MiB boundary that the kernel may
// back with huge pages, so that filling a device takes few page faults: the
// pages, then each page's hold count (fresh memory reads as zero).
struct NandPagePool::Arena {
  uint8_t* base = nullptr;
  bool mapped = false;
  uint32_t used = 0;  // pages handed out so far

  Arena() {
    // Twice the size, then the parts outside the aligned arena given back.
    void* m = ::mmap(nullptr, 2 * kArenaBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) {
      base = static_cast<uint8_t*>(::operator new (kArenaBytes, std::align_val_t{kArenaBytes}));
      std::memset(HoldsAt(base), 0, kArenaPages * sizeof(uint16_t));
      return;
    }
    const uintptr_t at = (reinterpret_cast<uintptr_t>(m) + kArenaBytes - 1) & ~uintptr_t{kArenaBytes - 1};
    const size_t head = at - reinterpret_cast<uintptr_t>(m);
    if (head) ::munmap(m, head);
    if (head < kArenaBytes) ::munmap(reinterpret_cast<uint8_t*>(at) + kArenaBytes, kArenaBytes - head);
    base = reinterpret_cast<uint8_t*>(at);
    mapped = true;
#ifdef MADV_HUGEPAGE
    ::madvise(base, kArenaBytes, MADV_HUGEPAGE);
#endif
  }
  ~Arena() {
    if (mapped)
      ::munmap(base, kArenaBytes);
    else
      ::operator delete (base, std::align_val_t{kArenaBytes});
  }
  // Has the kernel provide the memory from offset `from` on, without
  // changing what is there, so that later writes take no page faults; a
  // huge page at a time, so that a pool going away need not wait. Returns
  // where it stopped short (kernels without the call), else the end.
  size_t Provide(size_t from, const std::atomic<bool>& stop) const {
    size_t off = from;
#ifdef MADV_POPULATE_WRITE
    for (; mapped && off < kArenaBytes && !stop.load(std::memory_order_relaxed); off += kHuge)
      if (::madvise(base + off, std::min(kHuge, kArenaBytes - off), MADV_POPULATE_WRITE) != 0) return off;
    if (mapped) return kArenaBytes;
#endif
    (void)stop;
    return off;
  }
  // The same for an arena not yet in use, where older kernels want a write.
  void ProvideAll(const std::atomic<bool>& stop) const {
    volatile uint8_t* b = base;
    for (size_t off = Provide(0, stop); off < kArenaBytes && !stop.load(std::memory_order_relaxed);
         off += kHuge)
      for (size_t at = off; at < off + kHuge; at += 4096) b[at] = 0;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
};

void NandPagePool::Lock::lock() {
  while (held_.exchange(true, std::memory_order_acquire))
    while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
}

NandPagePool::NandPagePool() = default;

NandPagePool::~NandPagePool() {
  {
    std::lock_guard<std::mutex> lock(readyMu_);
    stop_ = true;
  }
  stopping_.store(true, std::memory_order_relaxed);
  readyCv_.notify_all();
  for (std::thread& t : readiers_) t.join();
}

void NandPagePool::Ready() {
  std::unique_lock<std::mutex> lock(readyMu_);
  for (;;) {
    readyCv_.wait(lock,
                  [this] { return stop_ || warm_ || (wantSpares_ && spares_.size() + making_ < kAhead); });
    if (stop_) return;
    if (warm_) {
      Arena* a = warm_;
      const size_t from = warmFrom_;
      warm_ = nullptr;
      lock.unlock();
      a->Provide(from, stopping_);
      lock.lock();
      continue;
    }
    ++making_;
    lock.unlock();
    std::unique_ptr<Arena> a;
    try {
      a = std::make_unique<Arena>();
      a->ProvideAll(stopping_);
    } catch (const std::bad_alloc&) {
      a.reset();  // the device's thread makes its own and meets the failure there
    }
    lock.lock();
    --making_;
    if (a)
      spares_.push_back(std::move(a));
    else
      wantSpares_ = false;
    readyCv_.notify_all();
  }
}

// Called with mu_ held, when the first arena is half used: a big pool.
void NandPagePool::StartReadier() {
  Arena& a = *arenas_.front();
  std::lock_guard<std::mutex> lock(readyMu_);
  // Leave the device's thread a core of its own where there are few.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned helpers = cores > 1 ? std::min(kHelpers, cores - 1) : 1;
  readiers_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      readiers_.emplace_back([this] { Ready(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the device's thread does the rest
    }
  }
  if (readiers_.empty()) return;
  warm_ = &a;
  warmFrom_ = std::min(kArenaBytes, (size_t{a.used} * kPageBytes + 2 * kHuge - 1) & ~(kHuge - 1));
  wantSpares_ = true;
  readyCv_.notify_all();
}

// Called with mu_ held: the arena to fill next, a helper's when one is
// ready (waiting for one a helper is at costs no more than doing it here).
void NandPagePool::NextArena() {
  std::unique_ptr<Arena> a;
  {
    std::unique_lock<std::mutex> lock(readyMu_);
    if (!readiers_.empty()) {
      readyCv_.wait(lock, [this] { return !spares_.empty() || making_ == 0; });
      if (!spares_.empty()) {
        a = std::move(spares_.back());
        spares_.pop_back();
      }
      wantSpares_ = true;
      readyCv_.notify_all();
    }
  }
  if (!a) a = std::make_unique<Arena>();
  const uintptr_t base = reinterpret_cast<uintptr_t>(a->base);
  bases_.insert(std::upper_bound(bases_.begin(), bases_.end(), base), base);
  arenas_.push_back(std::move(a));
}

uint16_t* NandPagePool::Take() {
  uint16_t* p;
  if (!free_.empty()) {
    p = free_.back();
    free_.pop_back();
  } else {
    if (arenas_.empty() || arenas_.back()->used >= kArenaPages) NextArena();
    Arena& a = *arenas_.back();
    p = reinterpret_cast<uint16_t*>(a.base + size_t{a.used++} * kPageBytes);
    if (a.used == kWarmAt && arenas_.size() == 1) StartReadier();
    // The next new page is the one after: its lines are asked for now, so
    // that its first writes do not wait for memory.
    if (a.used < kArenaPages)
      for (size_t off = 0; off < kPageBytes; off += 64)
        __builtin_prefetch(a.base + size_t{a.used} * kPageBytes + off, 1);
  }
  HoldOf(p) = 1;
  ++inUse_;
  return p;
}

void NandPagePool::Drop(const uint16_t* p) {
  assert(Member(p));
  uint16_t& h = HoldOf(p);
  if (h == 0) return;
  if (--h == 0) {
    free_.push_back(const_cast<uint16_t*>(p));
    --inUse_;
  }
}

uint16_t* NandPagePool::Share(uint32_t row, const uint16_t* words) {
  std::lock_guard<Lock> lock(mu_);
  Recent& r = recent_[row % recent_.size()];
  if (r.row == row && r.page) {
    uint16_t& h = HoldOf(r.page);
    if (h && h < 0xFFFF && std::memcmp(r.page, words, kPageBytes) == 0) {
      ++h;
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
  std::lock_guard<Lock> lock(mu_);
  uint16_t* p = Take();
  if (words)
    std::memcpy(p, words, kPageBytes);
  else
    std::fill(p, p + kPageWords, static_cast<uint16_t>(0xFFFF));
  return p;
}

uint16_t* NandPagePool::Unshare(uint16_t* p) {
  std::lock_guard<Lock> lock(mu_);
  assert(Member(p));
  uint16_t& h = HoldOf(p);
  if (h <= 1) return p;
  uint16_t* own = Take();
  std::memcpy(own, p, kPageBytes);
  --h;
  return own;
}

bool NandPagePool::Holds(const uint16_t* p) const {
  std::lock_guard<Lock> lock(mu_);
  return Member(p);
}

// Called with mu_ held.
bool NandPagePool::Member(const uint16_t* p) const {
  const uintptr_t base = reinterpret_cast<uintptr_t>(BaseOf(p));
  const size_t off = reinterpret_cast<uintptr_t>(p) - base;
  return off < kPagesBytes && off % kPageBytes == 0 && std::binary_search(bases_.begin(), bases_.end(), base);
}

bool NandPagePool::Shared(const uint16_t* p) const {
  std::lock_guard<Lock> lock(mu_);
  assert(Member(p));
  return HoldOf(p) > 1;
}

void NandPagePool::Release(const uint16_t* p) {
  std::lock_guard<Lock> lock(mu_);
  Drop(p);
}

void NandPagePool::Release(uint16_t* const* pages, size_t n) {
  std::lock_guard<Lock> lock(mu_);
  for (size_t i = 0; i < n; ++i) Drop(pages[i]);
}

uint64_t NandPagePool::PagesInUse() const {
  std::lock_guard<Lock> lock(mu_);
  return inUse_;
}

}  // namespace sim
