// The interpreter runs archiver after archiver in its one process and asks
// the allocator to keep what a run frees for the next. This checks that the
// allocator still does what is asked: a block of a few hundred KB to a few
// MiB comes from the heap and stays there once freed, instead of being
// mapped and handed back to the host each time.
#include "tools/archive_io/run_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(RunMemory, FreedBlocksStayForTheNextRun) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator takes no such settings";
  ASSERT_TRUE(archive_io::keep_memory_between_runs());
  for (const size_t size : {size_t{300} << 10, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblkhd, before.hblkhd) << "the block was mapped apart from the heap";
    std::free(block);
    const struct mallinfo2 after = mallinfo2();
    // The heap did not shrink back: its free part holds the block's room.
    EXPECT_GE(after.arena, held.arena);
    EXPECT_GE(after.fordblks, size);
  }
}

}  // namespace
