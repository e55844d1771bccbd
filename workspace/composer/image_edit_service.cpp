/*
 * Supplies an editing service whose two calls ignore their arguments and throw the same Failure,
 * so callers need no separate unconfigured case.
 */
#include "workspace/composer/image_edit_service.hpp"

namespace corvelo {

ImageEditService unconfiguredImageEditService() {
  return {
      [](const CancelToken&) -> std::string { throw Failure(kEditsNotSetUpText); },
      [](const EditSource&, const std::string&, const std::string&, const CancelToken&, const ServiceLog&)
          -> MediaFile { throw Failure(kEditsNotSetUpText); },
  };
}

}  // namespace corvelo
