// Counts the images a process uploads to its X server, for bench/cpu_per_frame: loaded with
// LD_PRELOAD, it wraps XShmPutImage and XPutImage (Xlib programs) and xcb_shm_put_image and
// xcb_put_image (XCB programs such as Qt's), and keeps for each of them the number of calls,
// of pixels, and of calls large enough to be a frame, in a small file that the measuring
// script reads while the program runs.
//
// The file is named by X_UPLOAD_COUNT_FILE and mapped shared, so every count is visible to a
// reader at once and nothing is lost when the program is ended by a signal. The variable is
// removed from the environment at load, so that the program's own children (a screen grabber,
// say) count nothing and do not reset the file.
//
// The X and XCB prototypes are declared here with plain types of the same layout, so that
// this builds with a C compiler alone and never links the libraries it wraps.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

enum { kXShmPutImage, kXPutImage, kXcbShmPutImage, kXcbPutImage, kApis };

// The file's layout; the script reads it with the same offsets (native uint64s).
struct Counts {
  char magic[8];  // "XUPCNT1\0"
  uint64_t pid;
  struct {
    uint64_t calls;
    uint64_t pixels;
    uint64_t large_calls;  // of at least kLargePixels: a frame, not a cursor or an icon
  } api[kApis];
};

enum { kLargePixels = 256 * 256 };

static struct Counts* counts;

__attribute__((constructor)) static void openCounts(void) {
  const char* path = getenv("X_UPLOAD_COUNT_FILE");
  if (path == NULL || *path == '\0') return;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "x_upload_counter: cannot open %s: %m\n", path);
    return;
  }
  void* map = MAP_FAILED;
  if (ftruncate(fd, sizeof(struct Counts)) == 0)
    map = mmap(NULL, sizeof(struct Counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    fprintf(stderr, "x_upload_counter: cannot map %s: %m\n", path);
    return;
  }
  counts = map;
  counts->pid = (uint64_t)getpid();
  memcpy(counts->magic, "XUPCNT1", 8);
  unsetenv("X_UPLOAD_COUNT_FILE");
}

static void count(int api, unsigned width, unsigned height) {
  if (counts == NULL) return;
  const uint64_t pixels = (uint64_t)width * height;
  __atomic_add_fetch(&counts->api[api].pixels, pixels, __ATOMIC_RELAXED);
  if (pixels >= kLargePixels) __atomic_add_fetch(&counts->api[api].large_calls, 1, __ATOMIC_RELAXED);
  __atomic_add_fetch(&counts->api[api].calls, 1, __ATOMIC_RELAXED);
}

// The next definition of `name`. A library that a plugin brought in with RTLD_LOCAL (Qt's XCB
// platform plugin and its libxcb-shm) is not in the global scope RTLD_NEXT searches: ask the
// library itself, which is loaded by the time one of its functions is called.
static void* next(const char* name, const char* library) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != NULL) f = dlsym(handle, name);
  }
  if (f == NULL) {
    fprintf(stderr, "x_upload_counter: %s not found\n", name);
    abort();
  }
  return f;
}

#define NEXT(var, name, library)                               \
  static __typeof__(&name) var;                                \
  if (__atomic_load_n(&var, __ATOMIC_ACQUIRE) == NULL)         \
    __atomic_store_n(&var, (__typeof__(&name))next(#name, library), __ATOMIC_RELEASE)

typedef struct Display Display;
typedef struct GCStruct* GC;
typedef struct XImage XImage;
typedef unsigned long Drawable;
typedef struct xcb_connection_t xcb_connection_t;
typedef struct {
  unsigned int sequence;
} xcb_void_cookie_t;

int XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y,
                 int dst_x, int dst_y, unsigned int width, unsigned int height, int send_event) {
  NEXT(real, XShmPutImage, "libXext.so.6");
  count(kXShmPutImage, width, height);
  return real(display, d, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dst_x,
              int dst_y, unsigned int width, unsigned int height) {
  NEXT(real, XPutImage, "libX11.so.6");
  count(kXPutImage, width, height);
  return real(display, d, gc, image, src_x, src_y, dst_x, dst_y, width, height);
}

#define XCB_SHM_PUT_IMAGE_PARAMS                                                                 \
  xcb_connection_t *c, uint32_t drawable, uint32_t gc, uint16_t total_width,                    \
      uint16_t total_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,                \
      uint16_t src_height, int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,         \
      uint8_t send_event, uint32_t shmseg, uint32_t offset
#define XCB_SHM_PUT_IMAGE_ARGS                                                                 \
  c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, \
      depth, format, send_event, shmseg, offset

xcb_void_cookie_t xcb_shm_put_image(XCB_SHM_PUT_IMAGE_PARAMS) {
  NEXT(real, xcb_shm_put_image, "libxcb-shm.so.0");
  count(kXcbShmPutImage, src_width, src_height);
  return real(XCB_SHM_PUT_IMAGE_ARGS);
}

xcb_void_cookie_t xcb_shm_put_image_checked(XCB_SHM_PUT_IMAGE_PARAMS) {
  NEXT(real, xcb_shm_put_image_checked, "libxcb-shm.so.0");
  count(kXcbShmPutImage, src_width, src_height);
  return real(XCB_SHM_PUT_IMAGE_ARGS);
}

#define XCB_PUT_IMAGE_PARAMS                                                            \
  xcb_connection_t *c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width, \
      uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth,  \
      uint32_t data_len, const uint8_t *data
#define XCB_PUT_IMAGE_ARGS \
  c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data

xcb_void_cookie_t xcb_put_image(XCB_PUT_IMAGE_PARAMS) {
  NEXT(real, xcb_put_image, "libxcb.so.1");
  count(kXcbPutImage, width, height);
  return real(XCB_PUT_IMAGE_ARGS);
}

xcb_void_cookie_t xcb_put_image_checked(XCB_PUT_IMAGE_PARAMS) {
  NEXT(real, xcb_put_image_checked, "libxcb.so.1");
  count(kXcbPutImage, width, height);
  return real(XCB_PUT_IMAGE_ARGS);
}
