// The job's image as the host holds it: the bytes in the device's page
// layout (per page 2,048 main bytes then 64 spare bytes, 16-bit words high
// byte first), read as padded with FFh to whole blocks so that every slice
// the host hands over covers whole blocks. A file is mapped (read once where
// it cannot be) and never copied whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nandjob {

constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr uint32_t kDeviceBlocks = 4096;
constexpr uint64_t kDeviceBytes = uint64_t{kBlockBytes} * kDeviceBlocks;
constexpr uint32_t kDefaultImageBlocks = 64;
// OTP page k sits at byte kOtpImageOffset + k * kPageBytes of an image that
// extends past the main array (its sector's first bus word times two).
constexpr uint32_t kOtpPages = 30;
constexpr uint64_t kOtpImageOffset = 0x21000000u;
constexpr uint32_t kOtpFirstSector = kDeviceBlocks;

// The image's bytes: a read-only mapping of the file, or memory of its own.
// A mapped file also has a second, writable view for the operations: each
// is handed its slice there instead of a copy, and whatever it wrote is
// dropped afterwards, so that every operation sees the file's bytes.
class ImageBytes {
 public:
  ImageBytes() = default;
  ImageBytes(const ImageBytes&) = delete;
  ImageBytes& operator=(const ImageBytes&) = delete;
  ~ImageBytes();
  static std::shared_ptr<ImageBytes> Own(std::vector<uint8_t> bytes);
  // Bytes [0, size) of the open file fd, then FFh up to `padded`: mapped
  // (read where the file cannot be mapped); null with errno set on a read
  // error.
  static std::shared_ptr<ImageBytes> FromFile(int fd, uint64_t size, uint64_t padded);
  const uint8_t* Data() const { return data_; }
  // Bytes [off, off + n) in the writable view, holding the file's bytes;
  // null unless the view covers them (a mapped file, not past its end).
  // Writes through it are not seen by Data(). An unmapping of them asked
  // earlier (Release) and not yet done is called off.
  uint8_t* Scratch(uint64_t off, uint64_t n) const;
  // Gives the view's bytes [off, off + n) the file's bytes back: pages
  // written since they were mapped are dropped (the next access maps the
  // file's page again).
  //
  // With `mark` from ScratchMark, taken on the thread that writes before it
  // wrote, nothing is looked at when that thread has taken no page fault
  // since: a first write into a page of the view copies it, and the thread
  // that writes takes that as a fault.
  static constexpr uint64_t kNoMark = ~uint64_t{0};
  static uint64_t ScratchMark();
  void ScratchRenew(uint64_t off, uint64_t n, uint64_t mark = kNoMark) const;

  // Background work on the file's pages of [off, off + n) in a view (the
  // writable one, or Data()'s), on a helper thread in the order asked, so
  // that the job's thread neither faults them in nor unmaps them: Prefetch
  // maps them ahead of their use, Release unmaps them after it (a later
  // read maps them again). Nothing for an image that is not a mapped file.
  enum class View { Scratch, Data };
  void Prefetch(View v, uint64_t off, uint64_t n) const;
  void Release(View v, uint64_t off, uint64_t n) const;
  // Waits until the helper thread has done all that was asked.
  void Settle() const;

 private:
  class Pager;
  // The view's pages that show only the file: Data()'s last partial page
  // holds the padding as well.
  void FilePages(View v, uint64_t off, uint64_t n, uint8_t** at, uint64_t* len) const;

  const uint8_t* data_ = nullptr;
  void* map_ = nullptr;
  uint64_t mapLen_ = 0;
  uint64_t fileLen_ = 0;  // the file's bytes mapped at map_ and scratch_
  uint8_t* scratch_ = nullptr;
  uint64_t scratchLen_ = 0;  // the file's bytes
  int pagemap_ = -1;         // this process's page map, to tell written pages
  int pagemapPid_ = 0;       // the process it shows
  std::vector<uint8_t> own_;
  mutable std::unique_ptr<Pager> pager_;  // started by the first request
};

struct JobImage {
  std::string source;                       // file name, or "built-in pattern"
  uint64_t bytes = 0;                       // as given (whole pages), at most the device's size
  uint32_t blocks = 0;                      // blocks the image touches
  std::shared_ptr<const ImageBytes> store;  // PaddedBytes() bytes, FFh past `bytes`
  std::vector<uint8_t> otp;                 // kOtpPages pages, FFh where the image has none

  const uint8_t* Data() const { return store ? store->Data() : nullptr; }
  // Bytes the image's blocks cover (blocks * kBlockBytes).
  uint64_t PaddedBytes() const { return uint64_t{blocks} * kBlockBytes; }
  // Copies bytes [off, off + n) into dst; past the padded end FFh.
  void CopyOut(uint64_t off, uint64_t n, uint8_t* dst) const;
  // Bytes [off, off + n) for an operation that may write into them (on
  // the thread that asks): the store's writable view where it has one, else
  // a copy in `buf`. While the returned slice is alive nothing else may use
  // the same bytes; once it is gone, the next slice over them holds the
  // image's bytes again.
  class Slice;
  Slice Lend(uint64_t off, uint64_t n, std::vector<uint8_t>& buf) const;
};

class JobImage::Slice {
 public:
  Slice(const ImageBytes* store, uint64_t off, uint64_t n, uint8_t* data)
      : store_(store), off_(off), n_(n), data_(data), mark_(store ? ImageBytes::ScratchMark() : 0) {}
  Slice(const Slice&) = delete;
  Slice& operator=(const Slice&) = delete;
  Slice(Slice&& o) noexcept : store_(o.store_), off_(o.off_), n_(o.n_), data_(o.data_), mark_(o.mark_) {
    o.store_ = nullptr;
  }
  Slice& operator=(Slice&&) = delete;
  ~Slice() {
    if (store_) store_->ScratchRenew(off_, n_, mark_);
  }
  uint8_t* Data() const { return data_; }

 private:
  const ImageBytes* store_;  // set when data_ is the store's writable view
  uint64_t off_, n_;
  uint8_t* data_;
  uint64_t mark_;  // the lending thread's faults when lent
};

// A digest of the image's bytes (64-bit FNV-1a, hex), to tell later whether
// a file still holds the image a job programmed. Empty when `stop` was set
// before it was done.
std::string ImageDigest(const JobImage& image, const std::atomic<bool>* stop = nullptr);

// Reads and checks an image file (UsageError on any problem).
JobImage LoadImageFile(const std::string& path);
// The built-in pattern: every main word differs by block, page and
// position; spare word 0 (the bad-block mark position) stays FFFFh.
JobImage PatternImage(uint32_t blocks);

}  // namespace nandjob
