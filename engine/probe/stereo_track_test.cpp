/*
 * Tests the byte rewrite on tiny movies built by hand, holding little more than the boxes the
 * header search walks through. The helpers nest: trak wraps a track header, movie wraps the
 * tracks, and phoneMovie lays out the three tracks of a recording. A successful rewrite is
 * compared byte by byte with its input, and a doubtful movie must give no result. The last test
 * goes through preferStereoTrack and expects the original bytes pointer back.
 */
#include "engine/probe/stereo_track.hpp"

#include <gtest/gtest.h>

#include "engine/probe/box_walk.hpp"
#include "engine/probe/test_boxes.hpp"

namespace corvelo {
namespace {

using test::box;
using test::concat;
using test::tkhd;

constexpr std::uint32_t kVideoKind = 1;
constexpr std::uint32_t kSpatial = 2;
constexpr std::uint32_t kStereo = 3;

// "edts" comes before the header, so the header is the second child and has to be found by its
// type, not by its place.
Bytes trak(const Bytes& header) { return box("trak", concat({box("edts", Bytes(4, 0)), header, box("mdia", Bytes(8, 0))})); }

// "moov" is the second box of the file and "mvhd" its first child, which puts the tracks at
// indexes 1 to 3. expectSpatialTrackHidden relies on these places.
Bytes movie(const Bytes& traks) {
  return concat({box("ftyp", Bytes(8, 'q')), box("moov", concat({box("mvhd", Bytes(12, 0)), traks})),
                 box("mdat", Bytes(16, 0xAB))});
}

// A phone recording's layout: video, then spatial and stereo audio, the
// stereo track disabled.
Bytes phoneMovie(std::uint16_t spatialGroup, std::uint16_t stereoGroup, int version = 0) {
  // Flags of 3 have the enabled bit set and flags of 2 do not, so the rewrite has a bit to change
  // on the stereo track.
  return movie(concat({trak(tkhd(version, 3, kVideoKind, 0)), trak(tkhd(version, 3, kSpatial, spatialGroup)),
                       trak(tkhd(version, 2, kStereo, stereoGroup))}));
}

// The differences between two files of equal length, as offsets.
std::vector<std::size_t> changedOffsets(const Bytes& a, const Bytes& b) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

void expectSpatialTrackHidden(const Bytes& original) {
  const auto rewritten = hideSpatialTrack(original, kSpatial, kStereo);
  ASSERT_TRUE(rewritten);
  ASSERT_EQ(rewritten->size(), original.size());
  const auto moov = walkBoxes(*rewritten, 0, rewritten->size())[1];
  const auto traks = walkBoxes(*rewritten, moov.contentStart, moov.end);
  // "mvhd" and three tracks. The hidden track still counts as a box, so the stereo track stays at
  // index 3.
  ASSERT_EQ(traks.size(), 4u);
  EXPECT_EQ(traks[2].type, "free");
  const auto stereoHeader = walkBoxes(*rewritten, traks[3].contentStart, traks[3].end)[1];
  ASSERT_EQ(stereoHeader.type, "tkhd");
  // One version byte and three flag bytes open the header, so the lowest flag byte is at 3, where
  // 2 has become 3.
  EXPECT_EQ((*rewritten)[stereoHeader.contentStart + 3], 3);
  // Only the box type ("trak" and "free" share their "r") and the flag byte changed.
  EXPECT_EQ(changedOffsets(original, *rewritten).size(), 4u);
}

TEST(StereoTrackRewrite, HidesTheSpatialTrackOfAnAlternateGroup) {
  expectSpatialTrackHidden(phoneMovie(1, 1));
}

TEST(StereoTrackRewrite, ReadsVersionOneHeadersAtTheirOwnOffsets) {
  expectSpatialTrackHidden(phoneMovie(1, 1, 1));
}

TEST(StereoTrackRewrite, FindsTracksInAMovieBoxRunningToTheEnd) {
  // The final 0 is written as the size of "moov", which in this format means that the box runs to
  // the end of the file. It therefore has to come last, after "mdat".
  const Bytes original = concat({box("ftyp", Bytes(8, 'q')), box("mdat", Bytes(16, 0)),
                                 box("moov", concat({box("mvhd", Bytes(12, 0)), trak(tkhd(0, 3, kVideoKind, 0)),
                                                     trak(tkhd(0, 3, kSpatial, 1)), trak(tkhd(0, 2, kStereo, 1))}),
                                     0)});
  const auto rewritten = hideSpatialTrack(original, kSpatial, kStereo);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(changedOffsets(original, *rewritten).size(), 4u);
}

TEST(StereoTrackRewrite, KeepsTheFileWhenInDoubt) {
  const Bytes videoTrak = trak(tkhd(0, 3, kVideoKind, 0));
  const Bytes spatialTrak = trak(tkhd(0, 3, kSpatial, 1));
  const Bytes stereoTrak = trak(tkhd(0, 2, kStereo, 1));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The short headers miss by one byte. In version 0 the group takes bytes 34 and 35, so 36 are
  // needed and 35 are given. Version 1 widens three fields by four bytes each, which moves the
  // group to 46 and 47, so 48 are needed and 47 are given. The last case claims 4000 bytes for a
  // track inside a much smaller movie box.
  const Case cases[] = {
      {"different groups", phoneMovie(1, 2)},
      {"group 0", phoneMovie(0, 0)},
      {"stereo track missing", movie(concat({videoTrak, spatialTrak}))},
      {"spatial track met twice", movie(concat({videoTrak, spatialTrak, stereoTrak, spatialTrak}))},
      {"stereo track in a second movie box too",
       concat({movie(concat({videoTrak, spatialTrak, stereoTrak})), box("moov", stereoTrak)})},
      {"header of version 2", movie(concat({videoTrak, trak(tkhd(2, 3, kSpatial, 1)), stereoTrak}))},
      {"version 0 header too short for its group", movie(concat({videoTrak, trak(tkhd(0, 3, kSpatial, 1, 35)), stereoTrak}))},
      {"version 1 header too short for its group", movie(concat({videoTrak, trak(tkhd(1, 3, kSpatial, 1, 47)), stereoTrak}))},
      {"track box running past the movie box",
       movie(concat({videoTrak, box("trak", concat({tkhd(0, 3, kSpatial, 1)}), 4000), stereoTrak}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(hideSpatialTrack(c.bytes, kSpatial, kStereo));
  }
}

TEST(StereoTrackRewrite, UsesOnlyTheFirstHeaderOfATrack) {
  // The box counts as track 2 by its first header, so track 3 is not found. Both headers share
  // group 1, so the groups are no reason to refuse.
  const Bytes twoHeaders = box("trak", concat({tkhd(0, 3, kSpatial, 1), tkhd(0, 3, kStereo, 1)}));
  EXPECT_FALSE(hideSpatialTrack(movie(concat({twoHeaders})), kSpatial, kStereo));
}

TEST(StereoTrackRewrite, LeavesFilesThatAreNoPhoneRecordingAlone) {
  const Bytes bytes = phoneMovie(1, 1);
  const MediaFile audio{"song.m4a", "audio/mp4", std::make_shared<const Bytes>(bytes), 7};
  // hideSpatialTrack would accept these bytes; the name and media type alone keep the file out.
  EXPECT_EQ(preferStereoTrack(audio).bytes, audio.bytes);
  // Named like one but not a movie the media library can open.
  const MediaFile movieName{"clip.MOV", "", std::make_shared<const Bytes>(bytes), 7};
  EXPECT_EQ(preferStereoTrack(movieName).bytes, movieName.bytes);
}

}  // namespace
}  // namespace corvelo
