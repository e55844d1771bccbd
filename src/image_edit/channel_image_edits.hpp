#pragma once
// The workspace's generative edits go through the editing service on this
// process's own channel, exactly as the page's would.
#include <memory>

#include "assistant/image_edit_client.hpp"
#include "workspace/composer/image_edit_service.hpp"

namespace corvelo {

// `address` is filled in once the channel is listening, before any page can
// ask for an edit.
ImageEditService channelImageEdits(std::shared_ptr<const EditServiceAddress> address);

}  // namespace corvelo
