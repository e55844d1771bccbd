/*
 * Inspects an item's bytes and compares the tracks found with the kind and sound flag in its
 * facts, so a mismatch stops the join early with a Failure that names the file.
 */
#include "engine/join/join_tracks.hpp"

#include "engine/failure.hpp"
#include "engine/probe/media_inspection.hpp"

namespace corvelo {

void checkJoinTracks(const JoinItem& item) {
  const SourceFacts& facts = item.source.facts;
  const std::string& name = item.source.file.name;
  const bool video = facts.kind == SourceKind::video;
  MediaInspection inspection;
  try {
    inspection = inspectMedia(item.source.file.bytes);
  } catch (const Failure&) {
    // A file that no longer reads as media names itself in the sentence.
    throw Failure(video ? "No video frames decoded from " + name + "." : "No sound could be decoded from " + name + ".");
  }
  int videos = 0, audios = 0;
  bool videoDecodes = false, audioDecodes = false;
  for (const TrackInfo& track : inspection.tracks) {
    if (track.type == "video") ++videos, videoDecodes = track.decodable;
    if (track.type == "audio") ++audios, audioDecodes = track.decodable;
  }
  // The sound test works both ways: one audio track with facts.audio false fails just as a missing
  // one does. Past this line at most one track of each type exists, so the decodable flags the
  // loop overwrites describe exactly that track.
  if (videos != (video ? 1 : 0) || audios > 1 || (audios == 1) != facts.audio) {
    throw Failure(name + " has an unsupported track layout.");
  }
  if (video && !videoDecodes) throw Failure("No video frames decoded from " + name + ".");
  if (audios == 1 && !audioDecodes) throw Failure("No sound could be decoded from " + name + ".");
}

}  // namespace corvelo
