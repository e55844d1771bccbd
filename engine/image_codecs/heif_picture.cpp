// Decoding HEIC and HEIF files with libheif, which applies the file's own
// rotation, mirroring and crop.
#include <memory>

#include <libheif/heif.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image/pixel_rows.hpp"

namespace corvelo {
namespace {

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};

using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleFree>;

// The container's primary image, or a null handle when it has none.
HandlePtr primaryImage(std::span<const std::uint8_t> bytes, ContextPtr& context) {
  // The context is handed back through the parameter because it reads from `bytes` without copying
  // them. The bytes must stay valid for as long as the context and the handle are used, and the
  // callers keep both in one scope.
  context.reset(heif_context_alloc());
  if (!context) throw std::bad_alloc();
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
      heif_error_Ok) {
    return nullptr;
  }
  heif_image_handle* rawHandle = nullptr;
  // The raw handle gets an owner only after the call succeeds. An unreadable container and one
  // without a primary image both end as a null handle, which openPrimaryImage turns into a
  // Failure.
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return nullptr;
  return HandlePtr(rawHandle);
}

// The primary image, refused when there is none or its size (after the
// file's own transforms) may not be held.
HandlePtr openPrimaryImage(std::span<const std::uint8_t> bytes, ContextPtr& context) {
  HandlePtr handle = primaryImage(bytes, context);
  if (!handle) throw Failure(kUndecodableText);
  // Checked on the header's size, before a caller has libheif decode any pixels.
  checkPhotoSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
  return handle;
}

}  // namespace

// Only looks for the image and applies no size check, so true does not mean that decodeHeifPicture
// will accept the file.
bool heifHasPrimaryImage(std::span<const std::uint8_t> bytes) {
  ContextPtr context;
  return primaryImage(bytes, context) != nullptr;
}

// Reads the size from the handle without decoding pixels. The AVIF code also calls this for crops
// that libavif rejects, and catches the Failure.
FrameSize heifPictureSize(std::span<const std::uint8_t> bytes) {
  ContextPtr context;
  const HandlePtr handle = openPrimaryImage(bytes, context);
  return {heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())};
}

Canvas decodeHeifPicture(std::span<const std::uint8_t> bytes) {
  ContextPtr context;
  HandlePtr handle = openPrimaryImage(bytes, context);

  heif_image* rawImage = nullptr;
  // Asks for one interleaved plane with 8 bits per channel, whatever the file stores. The null
  // options leave libheif's defaults on, which apply the file's transforms.
  if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok) {
    throw Failure(kUndecodableText);
  }
  std::unique_ptr<heif_image, HeifImageFree> image(rawImage);
  // The copy loop below runs on the decoded image's own size, not the header's, so that size goes
  // through the same limit again before the canvas is allocated.
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int sourceStride = 0;
  const std::uint8_t* rgba = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &sourceStride);
  if (!rgba || width <= 0 || height <= 0) throw Failure(kUndecodableText);
  checkPhotoSize(width, height);
  Canvas picture(width, height);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by libheif's stride, which may exceed width × 4 because of padding.
    // Widening `y` first keeps the offset from overflowing an int.
    premultiplyRow(rgba + static_cast<std::ptrdiff_t>(y) * sourceStride, picture.row(y), width);
  }
  picture.markDirty();
  return picture;
}

}  // namespace corvelo
