#include "dataport/io/mapped_read.h"

// POSIX mappings. A touch of a mapped page beyond the file's end raises
// SIGBUS. readGuarded catches it with a handler that jumps back to the
// guard of this thread; the handler runs with SIGBUS unblocked
// (SA_NODEFER), so the jump needs no saved signal mask and a guard costs
// no system call. A SIGBUS outside any guard gets the default action back
// and happens again, ending the program as it would have without the
// handler.

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace dataport::io::native {

namespace {

thread_local sigjmp_buf* guard = nullptr;

void onBusError(int) {
  if (guard != nullptr) siglongjmp(*guard, 1);
  ::signal(SIGBUS, SIG_DFL);
}

void installHandler() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = onBusError;
    sa.sa_flags = SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGBUS, &sa, nullptr) == 0;
  }();
  (void)installed;
}

std::uintptr_t pageSize() {
  static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

const std::uint8_t* mapFile(File f, std::int64_t n) {
  void* p = ::mmap(nullptr, static_cast<std::size_t>(n), PROT_READ, MAP_SHARED,
                   static_cast<int>(f), 0);
  return p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
}

void unmapFile(const std::uint8_t* map, std::int64_t n) {
  ::munmap(const_cast<std::uint8_t*>(map), static_cast<std::size_t>(n));
}

void release(const std::uint8_t* map, std::int64_t from, std::int64_t to) {
  const std::uintptr_t page = pageSize();
  const auto start = (reinterpret_cast<std::uintptr_t>(map + from) + page - 1) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(map + to) & ~(page - 1);
  if (start < end) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

bool readGuarded(void (*fn)(void*), void* arg) {
  installHandler();
  sigjmp_buf here;
  sigjmp_buf* const outer = guard;
  if (sigsetjmp(here, 0) != 0) {
    guard = outer;
    return false;
  }
  guard = &here;
  fn(arg);
  guard = outer;
  return true;
}

}  // namespace dataport::io::native
