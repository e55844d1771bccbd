#pragma once
// The editing service's call to an OpenAI-compatible image-edit API: the
// picture and the prompt go out as a multipart form with the model; the
// edited picture comes back as base64 in JSON and is answered to the page
// as bytes, with the provider's label and token counts as headers. Every
// failure becomes a JSON `error` sentence; the key appears in none of them.
#include <chrono>
#include <string>

#include "engine/bytes.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "src/channel/http_message.hpp"
#include "src/image_edit/image_edit_settings.hpp"

namespace corvelo {

// A little under the page's own 175-second bound, so that a slow provider
// is reported by the service rather than by the page's time-out.
inline constexpr std::chrono::milliseconds kProviderTimeout{170'000};

// A JSON answer {"error": text} with the given status.
HttpResponse jsonErrorResponse(int status, const std::string& text);

// Fails only with Cancelled.
HttpResponse forwardImageEdit(const ProviderSettings& provider, SharedBytes png, const std::string& prompt,
                              std::chrono::milliseconds timeout, const CancelToken& cancel);

}  // namespace corvelo
