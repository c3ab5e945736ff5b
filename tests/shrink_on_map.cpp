// Preloaded into a program under test: the first time the file named by
// SHRINK_PATH is mapped, it is cut to SHRINK_TO bytes, before the mapping
// is made, or right after it when SHRINK_WHEN is "after" (as another
// program cutting the file while it is read would).

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool isTarget(int fd, const char* path) {
  struct stat a, b;
  return fd >= 0 && path != nullptr && ::fstat(fd, &a) == 0 && ::stat(path, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

extern "C" void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
  using Mmap = void* (*)(void*, size_t, int, int, int, off_t);
  static const Mmap real = reinterpret_cast<Mmap>(::dlsym(RTLD_NEXT, "mmap"));
  static bool cut = false;
  const char* path = std::getenv("SHRINK_PATH");
  if (cut || !isTarget(fd, path)) return real(addr, len, prot, flags, fd, off);
  cut = true;
  const char* when = std::getenv("SHRINK_WHEN");
  const bool after = when != nullptr && std::strcmp(when, "after") == 0;
  const off_t to = std::strtoll(std::getenv("SHRINK_TO") ? std::getenv("SHRINK_TO") : "0", nullptr, 10);
  if (!after && ::truncate(path, to) != 0) return MAP_FAILED;
  void* p = real(addr, len, prot, flags, fd, off);
  if (after && ::truncate(path, to) != 0) return MAP_FAILED;
  return p;
}
