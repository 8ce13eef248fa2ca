#include "tools/nandjob/JobImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/nandjob/FileGuard.h"
#include "tools/nandjob/JobOptions.h"

namespace nandjob {

namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22;
#endif

uint64_t OsPageBytes() {
  static const uint64_t bytes = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}

// A page map entry of a page that no longer shows the file: present but
// not the file's page (copied on write), or swapped out (only a copy can be).
bool WrittenPage(uint64_t entry) {
  constexpr uint64_t kPresent = uint64_t{1} << 63, kSwapped = uint64_t{1} << 62,
                     kFilePage = uint64_t{1} << 61;
  return (entry & kSwapped) || ((entry & kPresent) && !(entry & kFilePage));
}

}  // namespace

// The helper thread: runs madvise requests on ranges, in order. Requests
// still queued when the store goes are dropped; the one under way is
// finished (each is at most kChunk bytes).
class ImageBytes::Pager {
 public:
  static constexpr uint64_t kChunk = uint64_t{16} << 20;
  Pager() : thread_([this] { Work(); }) {}
  ~Pager() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
      tasks_.clear();
    }
    cv_.notify_one();
    thread_.join();
  }
  void Settle() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
  }
  // Calls off the unmapping asked for any of [at, at + len) and not yet
  // done, waiting for one under way: those bytes are lent again, and an
  // unmapping now would drop what the operation writes into them.
  void Forget(const uint8_t* at, uint64_t len) {
    auto over = [at, len](const Task& t) {
      return t.advice == MADV_DONTNEED && t.at < at + len && at < t.at + t.len;
    };
    std::unique_lock<std::mutex> lock(mu_);
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), over), tasks_.end());
    idle_.notify_all();
    idle_.wait(lock, [&] { return !busy_ || !over(current_); });
  }
  void Ask(uint8_t* at, uint64_t len, int advice) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (uint64_t done = 0; done < len; done += kChunk)
        tasks_.push_back(Task{at + done, std::min(kChunk, len - done), advice});
    }
    cv_.notify_one();
  }

 private:
  struct Task {
    uint8_t* at;
    uint64_t len;
    int advice;
  };
  void Work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      if (quit_) return;
      const Task t = tasks_.front();
      tasks_.pop_front();
      busy_ = true;
      current_ = t;
      lock.unlock();
      if (::madvise(t.at, t.len, t.advice) != 0 && errno == EINVAL && t.advice == kPopulateRead) {
        // A kernel without it: the pages are read once instead. (Any other
        // failure, a file cut short meanwhile say, leaves the pages to the
        // operations.)
        const uint64_t pg = OsPageBytes();
        for (uint64_t i = 0; i < t.len; i += pg) static_cast<void>(*static_cast<volatile uint8_t*>(t.at + i));
      }
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_, idle_;
  bool busy_ = false;
  Task current_{};  // the request under way while busy_
  std::deque<Task> tasks_;
  bool quit_ = false;
  std::thread thread_;
};

ImageBytes::~ImageBytes() {
  pager_.reset();
  if (map_) ::munmap(map_, mapLen_);
  if (scratch_) ::munmap(scratch_, scratchLen_);
  if (pagemap_ >= 0) ::close(pagemap_);
}

uint8_t* ImageBytes::Scratch(uint64_t off, uint64_t n) const {
  if (!scratch_ || off > scratchLen_ || n > scratchLen_ - off) return nullptr;
  if (pager_) pager_->Forget(scratch_ + off, n);
  return scratch_ + off;
}

uint64_t ImageBytes::ScratchMark() {
  struct rusage ru {};
  if (::getrusage(RUSAGE_THREAD, &ru) != 0) return kNoMark;
  return static_cast<uint64_t>(ru.ru_minflt) + static_cast<uint64_t>(ru.ru_majflt);
}

void ImageBytes::ScratchRenew(uint64_t off, uint64_t n, uint64_t mark) const {
  if (!scratch_ || n == 0 || off > scratchLen_ || n > scratchLen_ - off) return;
  if (mark != kNoMark && ScratchMark() == mark) return;
  const uint64_t pg = OsPageBytes();
  const uintptr_t base = reinterpret_cast<uintptr_t>(scratch_);
  const uint64_t first = (base + off) / pg, end = (base + off + n - 1) / pg + 1;
  auto drop = [&](uint64_t from, uint64_t to) {
    ::madvise(reinterpret_cast<void*>(from * pg), (to - from) * pg, MADV_DONTNEED);
  };
  // The page map tells which pages were written; without it (or in a
  // forked child, whose descriptor still shows the parent) every page is
  // dropped.
  if (pagemap_ < 0 || ::getpid() != pagemapPid_) return drop(first, end);
  uint64_t entries[512];
  for (uint64_t at = first; at < end;) {
    const uint64_t k = std::min<uint64_t>(end - at, sizeof entries / sizeof entries[0]);
    const ssize_t got =
        ::pread(pagemap_, entries, k * sizeof entries[0], static_cast<off_t>(at * sizeof entries[0]));
    if (got != static_cast<ssize_t>(k * sizeof entries[0])) return drop(at, end);
    for (uint64_t i = 0; i < k;) {
      if (!WrittenPage(entries[i])) {
        ++i;
        continue;
      }
      uint64_t j = i + 1;
      while (j < k && WrittenPage(entries[j])) ++j;
      drop(at + i, at + j);
      i = j;
    }
    at += k;
  }
}

void ImageBytes::FilePages(View v, uint64_t off, uint64_t n, uint8_t** at, uint64_t* len) const {
  *at = nullptr;
  *len = 0;
  uint8_t* base = v == View::Scratch ? scratch_ : static_cast<uint8_t*>(map_);
  if (!base || !fileLen_ || off >= fileLen_) return;
  const uint64_t pg = OsPageBytes();
  uint64_t end = std::min(fileLen_, off + std::min(n, fileLen_));
  // Whole pages only; the writable view's last page is the file's own
  // (zeros past its end), Data()'s holds the padding too.
  if (end == fileLen_ && v == View::Scratch) end = (end + pg - 1) / pg * pg;
  const uint64_t a = (off + pg - 1) / pg * pg, b = end / pg * pg;
  if (a >= b) return;
  *at = base + a;
  *len = b - a;
}

void ImageBytes::Prefetch(View v, uint64_t off, uint64_t n) const {
  uint8_t* at;
  uint64_t len;
  FilePages(v, off, n, &at, &len);
  if (!len) return;
  try {
    if (!pager_) pager_ = std::make_unique<Pager>();
  } catch (const std::system_error&) {
    return;  // no thread to be had: the operations map the pages themselves
  }
  pager_->Ask(at, len, kPopulateRead);
}

void ImageBytes::Settle() const {
  if (pager_) pager_->Settle();
}

void ImageBytes::Release(View v, uint64_t off, uint64_t n) const {
  uint8_t* at;
  uint64_t len;
  FilePages(v, off, n, &at, &len);
  if (len && pager_) pager_->Ask(at, len, MADV_DONTNEED);
}

std::shared_ptr<ImageBytes> ImageBytes::Own(std::vector<uint8_t> bytes) {
  auto b = std::make_shared<ImageBytes>();
  b->own_ = std::move(bytes);
  b->data_ = b->own_.data();
  return b;
}

std::shared_ptr<ImageBytes> ImageBytes::FromFile(int fd, uint64_t size, uint64_t padded) {
  auto b = std::make_shared<ImageBytes>();
  if (padded == 0) return b;
  // The file's bytes mapped over the start of an anonymous region of the
  // padded size; the tail (the rest of the file's last page included) is
  // then set to FFh and the whole made read-only.
  void* m = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m != MAP_FAILED && size &&
      ::mmap(m, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    ::munmap(m, padded);
    m = MAP_FAILED;
  }
  if (m != MAP_FAILED) {
    std::memset(static_cast<uint8_t*>(m) + size, 0xFF, padded - size);
    ::mprotect(m, padded, PROT_READ);
    ::madvise(m, size, MADV_SEQUENTIAL);
    b->map_ = m;
    b->mapLen_ = padded;
    b->fileLen_ = size;
    b->data_ = static_cast<const uint8_t*>(m);
    // The operations' view: the file once more, private and writable.
    if (size) {
      void* w = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
      if (w != MAP_FAILED) {
        b->scratch_ = static_cast<uint8_t*>(w);
        b->scratchLen_ = size;
        b->pagemap_ = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        b->pagemapPid_ = ::getpid();
      }
    }
    return b;
  }
  b->own_.assign(padded, 0xFF);
  for (uint64_t at = 0; at < size;) {
    const ssize_t k = ::pread(fd, b->own_.data() + at, size - at, static_cast<off_t>(at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return nullptr;
    }
    at += static_cast<uint64_t>(k);
  }
  b->data_ = b->own_.data();
  return b;
}

void JobImage::CopyOut(uint64_t off, uint64_t n, uint8_t* dst) const {
  const uint64_t end = PaddedBytes();
  const uint64_t have = off < end ? std::min(n, end - off) : 0;
  if (have) std::memcpy(dst, Data() + off, have);
  std::memset(dst + have, 0xFF, n - have);
}

JobImage::Slice JobImage::Lend(uint64_t off, uint64_t n, std::vector<uint8_t>& buf) const {
  if (store && off <= bytes && n <= bytes - off) {
    if (uint8_t* p = store->Scratch(off, n)) return Slice(store.get(), off, n, p);
  }
  buf.resize(n);
  CopyOut(off, n, buf.data());
  return Slice(nullptr, off, n, buf.data());
}

JobImage LoadImageFile(const std::string& path) {
  // A directory opens as a stream on this platform and reports a nonsense size.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw UsageError("cannot read image " + path + ": is a directory");
  InputFileCheck(path, "image");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw UsageError("cannot read image " + path + ": " + std::strerror(errno));
  const std::streamoff size = in.tellg();
  if (size < 0) throw UsageError("cannot read image " + path + ": not a regular file");
  uint64_t n = static_cast<uint64_t>(size);
  if (n == 0) throw UsageError("image " + path + " is empty");
  if (n % kPageBytes != 0)
    throw UsageError("image " + path + " is " + std::to_string(n) + " bytes, not a whole number of " +
                     std::to_string(kPageBytes) + "-byte pages");
  const uint64_t withOtp = kOtpImageOffset + uint64_t{kOtpPages} * kPageBytes;
  if (n > withOtp)
    throw UsageError("image " + path + " is " + std::to_string(n) +
                     " bytes, larger than the device with its " + "OTP pages (" + std::to_string(withOtp) +
                     " bytes)");
  JobImage img;
  img.source = path;
  img.otp.assign(uint64_t{kOtpPages} * kPageBytes, 0xFF);
  if (n > kOtpImageOffset) {
    in.seekg(static_cast<std::streamoff>(kOtpImageOffset));
    if (!in.read(reinterpret_cast<char*>(img.otp.data()), static_cast<std::streamsize>(n - kOtpImageOffset)))
      throw UsageError("cannot read image " + path + ": read error");
  }
  if (n > kDeviceBytes) n = kDeviceBytes;
  img.bytes = n;
  img.blocks = static_cast<uint32_t>((n + kBlockBytes - 1) / kBlockBytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError("cannot read image " + path + ": " + std::strerror(errno));
  img.store = ImageBytes::FromFile(fd, n, img.PaddedBytes());
  const int err = errno;
  ::close(fd);
  if (!img.store) throw UsageError("cannot read image " + path + ": " + std::strerror(err));
  return img;
}

JobImage PatternImage(uint32_t blocks) {
  JobImage img;
  img.source = "built-in pattern";
  img.blocks = blocks;
  img.bytes = uint64_t{blocks} * kBlockBytes;
  std::vector<uint8_t> data(img.bytes);
  img.otp.assign(uint64_t{kOtpPages} * kPageBytes, 0xFF);
  for (size_t i = 0; i < img.otp.size(); ++i)
    img.otp[i] = static_cast<uint8_t>(0x5A ^ (i * 13) ^ (i / kPageBytes));
  uint8_t* p = data.data();
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t pg = 0; pg < kPagesPerBlock; ++pg) {
      const uint32_t row = b * kPagesPerBlock + pg;
      for (uint32_t w = 0; w < kPageBytes / 2; ++w) {
        uint16_t v;
        if (w < 1024)
          v = static_cast<uint16_t>((row * 0x9E37u) ^ (w * 0x0101u) ^ (w >> 3));
        else if (w == 1024)
          v = 0xFFFF;  // bad-block mark position: a good block
        else
          v = static_cast<uint16_t>(0xA500u | ((row + w) & 0xFFu));
        *p++ = static_cast<uint8_t>(v >> 8);
        *p++ = static_cast<uint8_t>(v);
      }
    }
  }
  img.store = ImageBytes::Own(std::move(data));
  return img;
}

std::string ImageDigest(const JobImage& image, const std::atomic<bool>* stop) {
  uint64_t h = 14695981039346656037ull;
  const uint8_t* p = image.Data();
  for (uint64_t at = 0; p && at < image.bytes;) {
    if (stop && stop->load(std::memory_order_relaxed)) return "";
    const uint64_t end = std::min(image.bytes, at + (uint64_t{1} << 20));
    for (; at < end; ++at) h = (h ^ p[at]) * 1099511628211ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace nandjob
