// Kept in a file of its own: the replacements must not be seen inlined next to the code
// that calls malloc and free.

#include "harness/memory_probe.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MARIVELLE_PROBE_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MARIVELLE_PROBE_SANITIZER_HOOKS 1
#endif
#endif

namespace {

// Bytes in use are signed because blocks handed out before counting began may be freed later,
// which can take the number below zero. Both counters are constant-initialised, so allocations
// made before main, or by other static initialisers, find them ready.
std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peakInUse{0};

// Raises the peak without a lock. If another thread changed it meanwhile, the exchange fails and
// reloads `seen`: with now = 150 and seen = 100, a rival's 200 makes the loop end and 200 stays.
void added(std::size_t bytes) {
  const std::int64_t now =
      inUse.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
      static_cast<std::int64_t>(bytes);
  std::int64_t seen = peakInUse.load(std::memory_order_relaxed);
  while (now > seen && !peakInUse.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void removed(std::size_t bytes) {
  inUse.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

}  // namespace

#ifdef MARIVELLE_PROBE_SANITIZER_HOOKS

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

void onMalloc(const volatile void*, std::size_t size) {
  added(size);
}
// The hook runs before the block is released, so its size can still be asked for.
void onFree(const volatile void* p) {
  if (p) removed(__sanitizer_get_allocated_size(p));
}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

}  // namespace

#else

// glibc's own allocator under its exported names; the ones below replace the public ones
// for the whole process, the libraries' calls included.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

// Counts the usable size, not the one asked for: free() gets only a pointer and must subtract the
// same number later.
void* malloc(std::size_t size) noexcept {
  void* p = __libc_malloc(size);
  if (p) added(malloc_usable_size(p));
  return p;
}

void free(void* p) noexcept {
  if (!p) return;
  removed(malloc_usable_size(p));
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  void* p = __libc_calloc(count, size);
  if (p) added(malloc_usable_size(p));
  return p;
}

// The old size is read first, since p may be gone after the call. It is subtracted before the new
// size is added, so that growing from 104 to 200 usable bytes raises the peak by 96 and does not
// count both blocks. A null result for a nonzero size leaves the old block, and the count, as they
// were.
void* realloc(void* p, std::size_t size) noexcept {
  const std::size_t before = p ? malloc_usable_size(p) : 0;
  void* q = __libc_realloc(p, size);
  if (q) {
    removed(before);
    added(malloc_usable_size(q));
  } else if (p && size == 0) {
    removed(before);  // freed
  }
  return q;
}

void* reallocarray(void* p, std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  // An overflowing product fails here and leaves p untouched; otherwise realloc above does the
  // counting.
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, total);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  void* p = __libc_memalign(alignment, size);
  if (p) added(malloc_usable_size(p));
  return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  // A power of two shares no bit with itself minus one: 16 & 15 is 0, while 24 & 23 is 16 and is
  // refused.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  return memalign(static_cast<std::size_t>(getpagesize()), size);
}

void* pvalloc(std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(getpagesize());
  // Rounds up to whole pages: with pages of 4096 bytes, 5000 becomes 8192.
  return memalign(page, (size + page - 1) / page * page);
}
}

#endif

namespace marivelle::harness {
namespace {

// One baseline for the whole process, which a second probe would overwrite.
std::int64_t startInUse = 0;
void* volatile sink = nullptr;

}  // namespace

MemoryProbe::MemoryProbe() {
  startInUse = inUse.load();
  peakInUse = startInUse;
}

std::int64_t MemoryProbe::peak() const {
  return peakInUse.load() - startInUse;
}
std::int64_t MemoryProbe::held() const {
  return inUse.load() - startInUse;
}

// Makes a probe of its own and so resets the baseline and peak: call it before measuring, not
// during. Both directions are tested, the 1 MiB block in the peak and its release in held().
bool MemoryProbe::available() {
  constexpr std::size_t kTry = std::size_t{1} << 20;
  const MemoryProbe probe;
  sink = std::malloc(kTry);  // through a volatile, so the pair is not optimised away
  std::free(sink);
  sink = nullptr;
  return probe.peak() >= static_cast<std::int64_t>(kTry) && probe.held() <= 0;
}

}  // namespace marivelle::harness
