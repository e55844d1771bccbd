/*
 * Keeps the C library's heap small over a long session; cached readers and sources are dropped
 * before trimming, so their pages can go too.
 */
#include "engine/jobs/released_memory.hpp"

#include <malloc.h>

#include "engine/gif/gif_source.hpp"
#include "engine/image/video_frame.hpp"

namespace corvelo {

void limitAllocatorArenas() {
#ifdef __GLIBC__
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

void returnMemoryOfReleasedFiles() {
  closeReadersOfReleasedFiles();
  dropSourcesOfReleasedFiles();
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace corvelo
