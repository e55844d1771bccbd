/*
 * Answers whether editing is set up and takes a confirmed edit as far as the provider. handle
 * checks the request on the caller's thread, then passes a job that owns all its data to the
 * worker pool, where forwardImageEdit runs and respond is called. shutdown cancels stop_, which
 * each job holds a copy of, and takes the pool away under mutex_; from then on handle finds no
 * pool and answers 503.
 */
#include "src/image_edit/image_edit_route.hpp"

#include <algorithm>
#include <iostream>
#include <span>
#include <variant>

#include <nlohmann/json.hpp>

#include "assistant/image_edit_client.hpp"
#include "engine/failure.hpp"
#include "engine/jobs/worker_pool.hpp"
#include "src/channel/multipart_form.hpp"

namespace corvelo {
namespace {

// The provider, or the answer that says why there is none.
std::variant<ProviderSettings, HttpResponse> configuredProvider(const ProviderSources& sources) {
  try {
    // No settings at all and settings that cannot be used are told apart: the first gives the
    // set-up hint, the second the Failure's own text.
    if (auto settings = loadProviderSettings(sources)) return *settings;
    return jsonErrorResponse(503, providerSetupHint(sources));
  } catch (const Failure& failure) {
    return jsonErrorResponse(503, failure.what());
  }
}

// The bytes are widened before the shift, because a promoted int would shift a high bit into its
// sign. 00 00 06 01 gives 6 * 256 + 1 = 1537, one over the side limit.
std::uint32_t bigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The upload bound, checked again here: a PNG whose header gives both
// sides from 1 to 1536 pixels, at most 10,000,000 bytes.
const char* uploadProblem(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes are 8 of signature, 4 of chunk length, 4 of "IHDR" and 4 each for width and height.
  // This size test comes first because the reads at 12, 16 and 20 depend on it.
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
      std::string_view(reinterpret_cast<const char*>(png.data()) + 12, 4) != "IHDR") {
    return "The image to edit must be a PNG file.";
  }
  if (png.size() > kImageEditBytes) return "The image exceeds the 10 MB upload limit.";
  const std::uint32_t width = bigEndian(png.data() + 16);
  const std::uint32_t height = bigEndian(png.data() + 20);
  if (width < 1 || height < 1 || width > kImageEditSide || height > kImageEditSide) {
    return "The image to edit must be at most 1536 pixels per side.";
  }
  return nullptr;
}

}  // namespace

ImageEditRoute::ImageEditRoute(ImageEditRouteOptions options)
    : options_(std::move(options)), workers_(std::make_unique<WorkerPool>(2)) {}

ImageEditRoute::~ImageEditRoute() { shutdown(); }

void ImageEditRoute::shutdown() {
  // First, so that the join below does not wait out an edit's full time-out.
  stop_.cancel();
  std::unique_ptr<WorkerPool> workers;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock and destroyed outside it, so a handle call is not blocked while
    // edits finish. A second call finds null and has nothing to join.
    workers = std::move(workers_);
  }
  workers.reset();  // joins once the cancelled edits have answered
}

std::optional<HttpResponse> ImageEditRoute::refusalBeforeBody() const {
  auto provider = configuredProvider(options_.sources);
  if (auto* refusal = std::get_if<HttpResponse>(&provider)) return std::move(*refusal);
  return std::nullopt;
}

void ImageEditRoute::handle(HttpRequest&& request, std::function<void(HttpResponse)> respond) {
  auto provider = configuredProvider(options_.sources);
  if (request.method != "POST") {
    if (auto* refusal = std::get_if<HttpResponse>(&provider)) return respond(std::move(*refusal));
    HttpResponse answer = HttpResponse::text(200, R"({"mode":"openai"})", "application/json");
    answer.with("Cache-Control", "no-store");
    return respond(std::move(answer));
  }
  if (auto* refusal = std::get_if<HttpResponse>(&provider)) return respond(std::move(*refusal));

  const std::string* type = request.header("content-type");
  const auto boundary = type ? formBoundary(*type) : std::nullopt;
  const auto form = boundary ? parseMultipartForm(request.body, *boundary) : std::nullopt;
  if (!form) return respond(jsonErrorResponse(400, "The edit request could not be read."));
  const FormPart* image = nullptr;
  const FormPart* prompt = nullptr;
  std::string confirmed;
  std::string mode;
  // A repeated image or prompt keeps its first part; a repeated confirmed or mode keeps its last.
  for (const FormPart& part : *form) {
    if (part.name == "image" && !image) image = &part;
    if (part.name == "prompt" && !prompt) prompt = &part;
    if (part.name == "confirmed") confirmed = part.text();
    if (part.name == "mode") mode = part.text();
  }
  // An upload happens only after the user confirmed it on the page.
  if (confirmed != "true") return respond(jsonErrorResponse(400, "Confirm the upload before editing."));
  if (mode != "openai") return respond(jsonErrorResponse(400, "Generative editing is unavailable."));
  if (!prompt || prompt->content.empty()) return respond(jsonErrorResponse(400, "Describe the edit to make."));
  if (!image) return respond(jsonErrorResponse(400, "The image to edit must be a PNG file."));
  if (const char* problem = uploadProblem(image->content)) return respond(jsonErrorResponse(400, problem));

  auto png = std::make_shared<const Bytes>(image->content.begin(), image->content.end());
  std::string text(prompt->text());
  // Comes after both copies: the job holds the picture from here on, so the form need not stay in
  // memory beside it.
  request.body = Bytes();
  // respond is copied, not moved, because the closing answer below still needs it when the pool is
  // gone.
  auto work = [settings = std::get<ProviderSettings>(std::move(provider)), png = std::move(png),
               text = std::move(text), respond, timeout = options_.providerTimeout, stop = stop_]() mutable {
    try {
      respond(forwardImageEdit(settings, std::move(png), text, timeout, stop));
    } catch (const Cancelled&) {
      respond(jsonErrorResponse(503, "Corvelo is closing."));
    } catch (const std::exception& failure) {
      // Never the key: forwardImageEdit's own texts leave it out, and this
      // is only a library's failure.
      std::cerr << "corvelo: image edit failed: " << failure.what() << "\n";
      respond(jsonErrorResponse(500, "The edit could not be forwarded."));
    }
  };
  // Held over both the test and run, so shutdown cannot take the pool in between.
  std::lock_guard lock(mutex_);
  if (!workers_) return respond(jsonErrorResponse(503, "Corvelo is closing."));
  workers_->run(std::move(work));
}

}  // namespace corvelo
