#pragma once
// The assistant's editing service on the channel, GET and POST
// /api/corvelo/image-edit: the availability answer, and a confirmed edit
// checked and forwarded to the configured provider on a thread of its own,
// so the channel stays free during a long edit.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/transcode/cancel_token.hpp"
#include "src/channel/http_message.hpp"
#include "src/image_edit/image_edit_provider.hpp"
#include "src/image_edit/image_edit_settings.hpp"

namespace corvelo {

class WorkerPool;

// The largest edit form: the 10,000,000-byte picture, a prompt of any
// length a page may type, and the form's own lines.
inline constexpr std::size_t kImageEditFormLimit = 10'000'000 + (1u << 20);

struct ImageEditRouteOptions {
  ProviderSources sources = systemProviderSources();
  std::chrono::milliseconds providerTimeout = kProviderTimeout;
};

class ImageEditRoute {
 public:
  explicit ImageEditRoute(ImageEditRouteOptions options = {});
  ~ImageEditRoute();

  // The answer to an authorised edit that can be given from its headers: the
  // 503 that says how to set up a provider when none is, so that the form is
  // never read for nothing. Nothing when a provider is set up.
  std::optional<HttpResponse> refusalBeforeBody() const;

  // An authorised request on the route; `respond` runs once, from any thread.
  void handle(HttpRequest&& request, std::function<void(HttpResponse)> respond);
  // Stops running edits (their pages get an answer) and refuses new ones;
  // returns once no edit is running.
  void shutdown();

 private:
  ImageEditRouteOptions options_;
  CancelToken stop_;
  std::mutex mutex_;  // guards workers_ against shutdown()
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace corvelo
