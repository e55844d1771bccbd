#pragma once
// The assistant's client of its editing service, reached on the channel's
// own loopback origin: an availability check that sends nothing of the
// user's, and the confirmed upload of one reduced PNG with the prompt.
#include <chrono>
#include <string>

#include "engine/bytes.hpp"
#include "engine/failure.hpp"
#include "engine/image/render_item.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "assistant/activity_log.hpp"

namespace corvelo {

inline constexpr const char* kImageEditPath = "/api/corvelo/image-edit";
// The upload bound: the longer side and the PNG's bytes.
inline constexpr int kImageEditSide = 1536;
inline constexpr std::size_t kImageEditBytes = 10'000'000;

// Where the editing service is and how the channel lets us in.
struct EditServiceAddress {
  std::string origin;  // "http://127.0.0.1:PORT"
  std::string cookie;  // the channel's secret cookie, "name=value"
  std::chrono::milliseconds availabilityTimeout{5'000};
  std::chrono::milliseconds editTimeout{175'000};
};

// The service answered 429.
class EditRateLimitedError : public Failure {
 public:
  EditRateLimitedError() : Failure("The local editing server has reached its request limit.") {}
};

// The mode "openai", or a failure with the service's sentence. Time-outs
// fail with TransferTimedOut, cancellation with Cancelled.
std::string checkImageEditAvailable(const EditServiceAddress& service, const CancelToken& cancel);

// Uploads the item's picture (at most 1536 pixels on its longer side) with
// the prompt and answers the edited PNG, named "{stem}-ai-edit.png". Writes
// the upload and the answer into `log`.
MediaFile submitImageEdit(const EditServiceAddress& service, const RenderItem& item, const std::string& prompt,
                          const std::string& mode, const CancelToken& cancel, ActivityLog& log);

// "{name without its last extension}-ai-edit.png".
std::string imageEditFileName(const std::string& itemName);

}  // namespace corvelo
