#include "dataport/io/scan_window.h"

#include <algorithm>
#include <iterator>

#include "dataport/io/byte_search.h"
#include "dataport/io/mapped_read.h"

namespace dataport::io {

ScanWindow::ScanWindow(Disk& disk, const std::string& name, std::int64_t capacity)
    : disk_(disk),
      name_(name),
      capacity_(capacity),
      buf_(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity))) {}

void ScanWindow::open() {
  opened_ = true;
  handle_ = disk_.open(name_, OpenMode::Read);
  if (handle_ < 0) return;
  // A file of one window is read whole in any case.
  const std::int64_t size = disk_.size(handle_);
  if (size > capacity_) map_ = native::mapFile(disk_.file(handle_), size);
  if (map_ != nullptr) mapped_ = size;
}

ScanWindow::~ScanWindow() {
  if (map_ != nullptr) native::unmapFile(map_, mapped_);
  if (handle_ >= 0) disk_.release(handle_);
}

std::int64_t ScanWindow::next(std::int64_t keep) {
  if (!opened_) open();
  if (handle_ < 0) return -1;
  start_ += size_ - keep;
  // The last window is read: the file may have grown since it was mapped.
  if (map_ == nullptr || start_ + capacity_ > mapped_) {
    const std::int64_t got = read();
    return got < 0 ? -1 : std::max<std::int64_t>(got - keep, 0);
  }
  native::release(map_, released_, start_);
  released_ = start_;
  bytes_ = map_ + start_;
  size_ = capacity_;
  inMap_ = true;
  return size_ - keep;
}

std::int64_t ScanWindow::read() {
  bytes_ = buf_.get();
  inMap_ = false;
  const std::int64_t got = disk_.read(handle_, buf_.get(), capacity_, start_);
  size_ = std::max<std::int64_t>(got, 0);
  return got;
}

namespace {

struct Search {
  const std::uint8_t* range;
  std::int64_t length;
  std::span<const std::uint8_t> pattern;
  const std::uint8_t* hit = nullptr;
};

void search(void* arg) {
  auto& s = *static_cast<Search*>(arg);
  s.hit = findBytes(s.range, s.length, s.pattern.data(), std::ssize(s.pattern));
}

}  // namespace

// A mapped window whose bytes vanished is read again, and so is every
// window after it. The bytes searched before `from` stay counted: they were
// the file's when they were searched, as a read of them would have found.
std::int64_t ScanWindow::find(std::int64_t from, std::span<const std::uint8_t> pattern) {
  Search s{bytes_ + from, size_ - from, pattern};
  if (!inMap_) {
    search(&s);
  } else if (!native::readGuarded(search, &s)) {
    native::unmapFile(map_, mapped_);
    map_ = nullptr;
    if (read() < 0 || size_ < from) size_ = from;
    s = Search{bytes_ + from, size_ - from, pattern};
    search(&s);
  }
  return s.hit == nullptr ? -1 : s.hit - bytes_;
}

}  // namespace dataport::io
