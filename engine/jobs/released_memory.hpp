#pragma once
// What a long session keeps after files are let go for good: the readers
// and decoded sources kept for quick redraws, and the C library's free pages.

namespace corvelo {

// For the window and `serve`, before any thread starts. The allocator gives
// each thread that allocates at the same time as another an arena of its
// own, up to eight per core, and the program keeps freed frame pools in the
// heap for reuse (see main). Trimming hands back the free pages inside the
// main arena but never the free top of another arena, so with previews,
// estimates and thumbnails on changing job threads a session that added and
// deleted clips kept hundreds of megabytes of free memory. One arena, the
// main one, is trimmed whole; the job threads rarely wait for it, as the
// codecs keep their buffers in pools and small blocks in per-thread caches.
void limitAllocatorArenas();

// Closes the video readers and GIF sources kept for files whose bytes are
// gone, then hands the allocator's free pages back to the system. Safe on
// any thread; takes a few milliseconds.
void returnMemoryOfReleasedFiles();

}  // namespace corvelo
