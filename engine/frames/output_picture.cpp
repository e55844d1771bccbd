#include "engine/frames/output_picture.hpp"

#include "engine/image/image_encoding.hpp"
#include "engine/image/output_frame.hpp"

namespace corvelo {

OutputPictureEncoder outputPictureEncoder(const RenderItem& item) {
  return [&item](const OutputSettings& settings, double time, const PictureEncoding& encoding,
                 const CancelToken& cancel) {
    const Canvas canvas = renderOutputFrame(item, settings, time);
    return encodeImage(canvas, encoding.format, encoding.quality, encoding.lossless, cancel).bytes;
  };
}

}  // namespace corvelo
