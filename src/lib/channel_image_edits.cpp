/*
 * Builds an ImageEditService whose callbacks forward to the image-edit functions at one shared
 * address and turn a transfer timeout into EditTimedOutError. Each callback holds its own
 * shared_ptr, so the address lives as long as the service does.
 */
#include "src/lib/channel_image_edits.hpp"

#include "assistant/http_call.hpp"
#include "engine/probe/source_probe.hpp"
#include "workspace/activity_log.hpp"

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
  service.submit = [address](const MediaFile& image, const std::string& name, const std::string& prompt,
                             const std::string& mode, const CancelToken& cancel, const ServiceLog& log) {
    MediaFile named = image;
    named.name = name;
    const ProbedSource probed = probeSource(named);
    // The item's preview pointer leads into probed, which must therefore outlive the submit call.
    const RenderItem item{probed.facts, probed.file, probed.image ? &probed.image->preview : nullptr};
    ActivityLog lines;
    auto forward = [&] {
      // Entries are gathered during the call and passed on once it ends, on success and on every
      // exception alike.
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
