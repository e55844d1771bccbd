#pragma once
// What the composer needs from the generative editing service: an
// availability check that sends no prompt or media, and one edit per image.
// Both are called on a job thread and block until they answer, fail or see
// the cancellation raised. The workspace combines each cancellation with
// its own time-out (a core timer), so the calls need no clock of their own.
#include <functional>
#include <optional>
#include <string>

#include "assistant/image_edit_client.hpp"
#include "engine/bytes.hpp"
#include "engine/failure.hpp"
#include "engine/settings/source_facts.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// EditRateLimitedError (HTTP 429) comes from the client: in the batch view
// the composer pauses and tries that image once more.

// The service gave up waiting by itself; reported like the workspace's own time-out.
class EditTimedOutError : public Failure {
 public:
  EditTimedOutError() : Failure("The edit timed out.") {}
};

// Writes a line of the processing log; safe to call from the job thread.
using ServiceLog = std::function<void(const std::string& place, const std::string& detail)>;

// The picture to edit, as the workspace holds it: its facts and the
// preview kept at intake come along, so it is not probed again.
struct EditSource {
  std::string name;  // the item's name, which the upload is named after
  SourceFacts facts;
  MediaFile file;
  std::optional<MediaFile> preview;
};

struct ImageEditService {
  // Answers the editing mode ("openai"), or fails with its sentence.
  std::function<std::string(const CancelToken&)> checkAvailable;
  // Answers the edited picture as a new PNG file, or fails with its
  // sentence (EditRateLimitedError for a 429). Throws Cancelled once the
  // cancellation is raised.
  std::function<MediaFile(const EditSource& image, const std::string& prompt, const std::string& mode,
                          const CancelToken& cancel, const ServiceLog& log)>
      submit;
};

inline constexpr const char* kEditsNotSetUpText = "Generative edits are not set up on this device.";

// The service of a device where no editing provider is configured: every call fails plainly.
ImageEditService unconfiguredImageEditService();

}  // namespace corvelo
