/*
 * Builds the workspace's edit service out of two callbacks that call the editing client. Both
 * share ownership of the address and read it only when they are called, so it may be filled in
 * after this function returns. A transfer time-out becomes EditTimedOutError; other errors pass
 * through unchanged.
 */
#include "src/image_edit/channel_image_edits.hpp"

#include "assistant/http_call.hpp"
#include "engine/image/render_item.hpp"
#include "assistant/activity_log.hpp"

namespace corvelo {

ImageEditService channelImageEdits(std::shared_ptr<const EditServiceAddress> address) {
  ImageEditService service;
  service.checkAvailable = [address](const CancelToken& cancel) {
    try {
      return checkImageEditAvailable(*address, cancel);
    } catch (const TransferTimedOut&) {
      throw EditTimedOutError();
    }
  };
  service.submit = [address](const EditSource& image, const std::string& prompt, const std::string& mode,
                             const CancelToken& cancel, const ServiceLog& log) {
    MediaFile named = image.file;
    named.name = image.name;
    const RenderItem item{image.facts, named, image.preview ? &*image.preview : nullptr};
    ActivityLog lines;
    // Called on success and on failure alike, so the lines gathered before an error still reach
    // log.
    auto forward = [&] {
      for (const ActivityEntry& entry : lines.entries) log(entry.place, entry.detail);
    };
    try {
      MediaFile edited = submitImageEdit(*address, item, prompt, mode, cancel, lines);
      forward();
      return edited;
    } catch (const TransferTimedOut&) {
      forward();
      throw EditTimedOutError();
    } catch (...) {
      forward();
      throw;
    }
  };
  return service;
}

}  // namespace corvelo
