/*
 * Talks to the editing service over one path: a plain GET asks whether editing is available, and a
 * multipart POST uploads a picture with its prompt. An upload goes through rendering, shrinking,
 * PNG encoding, sending, checking and a trial decode, and the log gets an entry before sending,
 * after an answer and after decoding. Both calls share the same address set-up and the same
 * reading of error answers. Cancellation is checked between the slow steps as well as during the
 * transfer.
 */
#include "assistant/image_edit_client.hpp"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "assistant/http_call.hpp"
#include "assistant/interpret_request.hpp"
#include "engine/image/create_canvas.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

HttpCall serviceCall(const EditServiceAddress& service, std::chrono::milliseconds timeout) {
  HttpCall call;
  call.url = service.origin + kImageEditPath;
  call.cookie = service.cookie;
  // The service is our own loopback channel: plain HTTP, never a proxy.
  call.allowedSchemes = "http";
  call.useProxy = false;
  call.timeout = timeout;
  return call;
}

// Passes an OK answer; otherwise fails with the service's sentence.
void checkAnswer(const HttpAnswer& answer) {
  if (answer.status >= 200 && answer.status < 300) return;
  // Decided from the status alone, so callers get the distinct type whatever the body says.
  if (answer.status == 429) throw EditRateLimitedError();
  // Parsing without exceptions gives a discarded value for broken JSON. That is not an object, so
  // the HTTP status sentence below is used.
  const auto json = nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
  if (json.is_object() && json.contains("error") && json["error"].is_string()) {
    throw Failure(json["error"].get<std::string>());
  }
  throw Failure("Editing server returned HTTP " + std::to_string(answer.status) + ".");
}

std::string sizeText(int width, int height) { return std::to_string(width) + " \u00d7 " + std::to_string(height); }

// "1234 API tokens (1000 input, 234 output)", or that usage is unknown.
std::string usageText(const HttpAnswer& answer) {
  const std::string* total = answer.header("x-corvelo-total-tokens");
  // The total decides whether usage is known; a missing part merely shows as "?".
  if (!total) return "Token usage unavailable";
  const std::string* input = answer.header("x-corvelo-input-tokens");
  const std::string* output = answer.header("x-corvelo-output-tokens");
  return *total + " API tokens (" + (input ? *input : "?") + " input, " + (output ? *output : "?") + " output)";
}

}  // namespace

std::string imageEditFileName(const std::string& itemName) {
  const std::size_t dot = itemName.rfind('.');
  // The dot must have text on both sides. "a.tar.gz" gives "a.tar-ai-edit.png", while ".photo" and
  // "photo." are kept whole before the suffix.
  const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < itemName.size();
  return (hasExtension ? itemName.substr(0, dot) : itemName) + "-ai-edit.png";
}

std::string checkImageEditAvailable(const EditServiceAddress& service, const CancelToken& cancel) {
  const HttpAnswer answer = performHttpCall(serviceCall(service, service.availabilityTimeout), cancel);
  checkAnswer(answer);
  const auto json = nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
  if (json.is_discarded()) throw Failure("The editing server's answer could not be read.");
  // A missing mode reads as null and a mode of another type compares unequal, so both end in the
  // failure below.
  if (json.is_object() && json.value("mode", nlohmann::json()) == "openai") return "openai";
  throw Failure("Generative editing is unavailable.");
}

MediaFile submitImageEdit(const EditServiceAddress& service, const RenderItem& item, const std::string& prompt,
                          const std::string& mode, const CancelToken& cancel, ActivityLog& log) {
  Canvas picture = renderSourceFrame(item, 0);
  // Capped at 1 so that small pictures aren't enlarged. A 3072 × 1000 picture gets 0.5 and becomes
  // 1536 × 500.
  const double scale =
      std::min(1.0, static_cast<double>(kImageEditSide) / std::max(picture.width(), picture.height()));
  if (scale < 1) {
    const int width = std::max(1, static_cast<int>(roundHalfUp(picture.width() * scale)));
    // A very thin picture could round to nothing: 4000 × 1 gives a height of 0.384, which is
    // raised to 1.
    const int height = std::max(1, static_cast<int>(roundHalfUp(picture.height() * scale)));
    picture = createCanvas(picture, width, height);
  }
  EncodedImage png = encodeImage(picture, OutputFormat::png);
  // Rendering and encoding take time; stopping here leaves no log entry and sends nothing.
  if (cancel.cancelled()) throw Cancelled("Aborted");
  if (png.bytes.size() > kImageEditBytes) throw Failure("The image exceeds the 10 MB upload limit.");

  // Written before the transfer, so a failed upload is still on record. It must also precede the
  // form, which moves the PNG's bytes away.
  log.log(kPlaceOnDevice, "Submitting " + item.file.name + " as source.png (" +
                              sizeText(picture.width(), picture.height()) + ", " +
                              groupedNumber(static_cast<double>(png.bytes.size())) + " bytes) and prompt \u201c" +
                              prompt + "\u201d.");
  log.active = kPlaceProvider;

  HttpCall call = serviceCall(service, service.editTimeout);
  // Filling in the form is what turns the GET from serviceCall into a POST.
  call.form = {
      {"image", {}, std::make_shared<const Bytes>(std::move(png.bytes)), "source.png", "image/png"},
      {"prompt", prompt, nullptr, {}, {}},
      {"confirmed", "true", nullptr, {}, {}},
      {"mode", mode, nullptr, {}, {}},
  };
  call.responseLimit = 64u << 20;
  const HttpAnswer answer = performHttpCall(call, cancel);

  const bool ok = answer.status >= 200 && answer.status < 300;
  const std::string* provider = answer.header("x-corvelo-provider");
  // The provider header can come with an error status too, and such an answer is logged. An error
  // without it adds no entry.
  if (provider || ok) {
    log.log(kPlaceProvider, "OpenAI \u00b7 " + (provider ? *provider : std::string("image edit")) + " \u00b7 " +
                                item.file.name + ". " +
                                (ok ? "Returned an edited PNG." : "No usable image returned.") + " " +
                                usageText(answer) + ".");
  }
  // Comes after the log entry because it throws on an error status.
  checkAnswer(answer);
  if (answer.body.empty() || answer.mediaType() != "image/png") {
    throw Failure("The editing server did not return an image.");
  }
  auto bytes = std::make_shared<const Bytes>(answer.body);
  MediaFile edited{imageEditFileName(item.file.name), "image/png", bytes, 0};
  // Decoding proves that the bytes are a picture and gives its size for the log. The file returned
  // holds the received bytes, not a re-encoded copy, and a decoder's own message is replaced by
  // the general sentence.
  Canvas received = [&] {
    try {
      return loadImage(edited);
    } catch (const Failure&) {
      throw Failure("The editing server did not return an image.");
    }
  }();
  log.log(kPlaceOnDevice, "Received a " + sizeText(received.width(), received.height()) + " PNG preview (" +
                              groupedNumber(static_cast<double>(bytes->size())) + " bytes).");
  // A cancellation during decoding still discards the picture, although its arrival has been
  // logged.
  if (cancel.cancelled()) throw Cancelled("Aborted");
  return edited;
}

}  // namespace corvelo
