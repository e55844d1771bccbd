/*
 * Builds small buffers out of hand-made boxes, walks them and compares the types found and, where
 * position matters, the offsets. Joining the types into one string lets a single comparison check
 * which boxes came out, how many and in what order. The cases cover the ways a walk ends: the
 * range is used up, a size field of 0 claims the rest, or a header or size cannot be accepted.
 */
#include "engine/probe/box_walk.hpp"

#include <gtest/gtest.h>

#include "engine/probe/test_boxes.hpp"

namespace corvelo {
namespace {

using test::box;
using test::concat;
using test::largeBox;

std::string typesOf(const std::vector<Box>& boxes) {
  std::string types;
  for (const Box& b : boxes) types += (types.empty() ? "" : " ") + b.type;
  return types;
}

TEST(BoxWalk, YieldsBoxesEndToEndWithTheirBounds) {
  const Bytes bytes = concat({box("ftyp", Bytes(8, 0)), largeBox("mdat", Bytes(4, 0)), box("moov", Bytes(2, 0))});
  const auto boxes = walkBoxes(bytes, 0, bytes.size());
  ASSERT_EQ(typesOf(boxes), "ftyp mdat moov");
  EXPECT_EQ(boxes[1].start, 16u);
  EXPECT_EQ(boxes[1].contentStart, 32u);  // 16-byte header
  EXPECT_EQ(boxes[1].end, 36u);
  EXPECT_EQ(boxes[2].contentStart, 44u);
  EXPECT_EQ(boxes[2].end, bytes.size());
}

TEST(BoxWalk, SizeZeroRunsToTheEndOfTheRange) {
  // A parent whose second child claims the rest of the parent, not of the file.
  const Bytes parent = box("moov", concat({box("mvhd", Bytes(4, 0)), box("trak", Bytes(12, 0), 0)}));
  const Bytes bytes = concat({parent, box("free", {})});
  // The walk starts at 8, past the parent's own header. The children take 12 and 20 bytes, so the
  // parent ends at 40 while the data goes on to 48.
  const auto children = walkBoxes(bytes, 8, parent.size());
  ASSERT_EQ(typesOf(children), "mvhd trak");
  EXPECT_EQ(children[1].end, parent.size());
}

TEST(BoxWalk, StopsQuietlyAtImpossibleSizes) {
  const Bytes first = box("ftyp", Bytes(8, 0));
  struct Case {
    const char* what;
    Bytes tail;
    bool lastInData = false;
  };
  const Case cases[] = {
      {"runs past the range", box("mdat", Bytes(8, 0), 100)},
      {"smaller than its header", box("mdat", Bytes(8, 0), 7)},
      {"64-bit size smaller than its header", largeBox("mdat", Bytes(8, 0), 12)},
      {"64-bit size beyond a safe integer", largeBox("mdat", Bytes(8, 0), std::uint64_t{1} << 53)},
      {"64-bit header cut short", Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0}, true},
      {"header cut short", Bytes{0, 0, 0, 8, 'm', 'd'}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The moov box after a bad one shows that the walk does not resume. A cut header has to stay
    // last, since the bytes of a further box would complete it.
    const Bytes bytes = c.lastInData ? concat({first, c.tail}) : concat({first, c.tail, box("moov", {})});
    EXPECT_EQ(typesOf(walkBoxes(bytes, 0, bytes.size())), "ftyp");
  }
}

TEST(BoxWalk, KeepsInsideARangeShorterThanTheData) {
  const Bytes bytes = concat({box("free", {}), box("mdat", Bytes(8, 0))});
  // The free box ends at 8, and the 4 bytes left before 12 cannot hold a header.
  EXPECT_EQ(typesOf(walkBoxes(bytes, 0, 12)), "free");
  EXPECT_EQ(typesOf(walkBoxes(bytes, 0, 1000)), "free mdat");  // clipped to the data
}

}  // namespace
}  // namespace corvelo
