/*
 * Performs one blocking HTTP exchange by driving a libcurl multi handle in a loop. Callbacks fill
 * the answer's headers and body as data arrives, and a limit on the body ends the transfer early.
 * Cancellation arrives in three ways: a check in the loop, libcurl's progress callback, and a
 * wake-up from the cancelling thread that cuts the wait short. Scoped objects undo the
 * registrations before the handles are freed, whichever way the call ends. The outcome is then
 * sorted into cancelled, timed out, failed or answered.
 */
#include "assistant/http_call.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "assistant/curl_handles.hpp"

namespace corvelo {

void ensureCurlStarted() {
  // Handles may be made on several threads, but the global start-up must have finished first;
  // later callers wait here until it has.
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const std::string* HttpAnswer::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers) {
    // Gives the first of repeated headers. The pointer leads into this answer and lasts only while
    // its headers are unchanged.
    if (name == lowerName) return &value;
  }
  return nullptr;
}

std::string HttpAnswer::mediaType() const {
  const std::string* type = header("content-type");
  if (!type) return {};
  // "Image/PNG ; q=1" becomes "image/png": cut at the semicolon, trimmed, then lowered. Without a
  // semicolon the whole value is kept.
  std::string out = type->substr(0, type->find(';'));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

namespace {

// What the two receiving callbacks share. It refers to the caller's answer, so both must outlive
// the transfer.
struct Receiving {
  HttpAnswer& answer;
  std::size_t limit;
  bool tooLarge = false;
};

std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& receiving = *static_cast<Receiving*>(user);
  const std::size_t n = size * count;
  // A body of exactly the limit is accepted. Taking fewer bytes than offered makes libcurl give up
  // with a general write error, so the flag records the real cause.
  if (receiving.answer.body.size() + n > receiving.limit) {
    receiving.tooLarge = true;
    return 0;
  }
  receiving.answer.body.insert(receiving.answer.body.end(), data, data + n);
  return n;
}

std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& receiving = *static_cast<Receiving*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  // Each status line (an interim 1xx, then the final one) starts afresh.
  if (line.starts_with("HTTP/")) {
    receiving.answer.headers.clear();
    return n;
  }
  const std::size_t colon = line.find(':');
  // The blank line that ends the headers lands here. It must still be reported as taken, or
  // libcurl would abort.
  if (colon == std::string_view::npos) return n;
  std::string name(line.substr(0, colon));
  // HttpAnswer::header compares exactly, so names are lowered once here.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  receiving.answer.headers.emplace_back(std::move(name), std::string(value));
  return n;
}

// Also stops a transfer that libcurl is driving between our own checks.
int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<const CancelToken*>(user)->cancelled() ? 1 : 0;
}

void require(CURLcode code) {
  if (code != CURLE_OK) throw TransferFailed(curl_easy_strerror(code));
}

// Lets a cancellation from another thread wake the wait for the network.
// The token may run its callback after the transfer ended, so the handle is
// reached only through this shared, locked state.
struct Waker {
  std::mutex mutex;
  CURLM* multi = nullptr;
  void wake() {
    std::lock_guard lock(mutex);
    if (multi) curl_multi_wakeup(multi);
  }
  void detach() {
    // Waits for a wake-up in progress, so the multi handle can't be freed while another thread is
    // using it.
    std::lock_guard lock(mutex);
    multi = nullptr;
  }
};

class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    // When this throws, the destructor doesn't run, which is right because nothing was attached.
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) throw TransferFailed("The request could not be started.");
  }
  ~Attached() { curl_multi_remove_handle(multi_, easy_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

class WakeOnCancel {
 public:
  WakeOnCancel(const CancelToken& cancel, CURLM* multi) : cancel_(cancel), waker_(std::make_shared<Waker>()) {
    // Set before the callback is registered, so a cancellation arriving at once already finds the
    // handle.
    waker_->multi = multi;
    // The callback holds its own share of the Waker and doesn't touch this object, which may be
    // gone by then.
    id_ = cancel_.onCancel([waker = waker_] { waker->wake(); });
  }
  ~WakeOnCancel() {
    cancel_.forget(id_);
    waker_->detach();
  }
  WakeOnCancel(const WakeOnCancel&) = delete;
  WakeOnCancel& operator=(const WakeOnCancel&) = delete;

 private:
  const CancelToken& cancel_;
  std::shared_ptr<Waker> waker_;
  int id_ = 0;
};

}  // namespace

HttpAnswer performHttpCall(const HttpCall& call, const CancelToken& cancel) {
  ensureCurlStarted();
  if (cancel.cancelled()) throw Cancelled("Aborted");
  CurlEasy easy(curl_easy_init());
  CurlMulti multi(curl_multi_init());
  if (!easy || !multi) throw TransferFailed("The network library could not start.");
  CURL* handle = easy.get();

  HttpAnswer answer;
  Receiving receiving{answer, call.responseLimit};
  char errorText[CURL_ERROR_SIZE] = {};
  require(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText));
  require(curl_easy_setopt(handle, CURLOPT_URL, call.url.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, call.allowedSchemes.c_str()));
  // A redirect comes back to the caller as an ordinary answer with its 3xx status.
  require(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
  require(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  // libcurl keeps no cache, so every answer is fresh ("no-store").
  if (!call.useProxy) require(curl_easy_setopt(handle, CURLOPT_PROXY, ""));
  const long timeout = static_cast<long>(call.timeout.count());
  // libcurl reads 0 as no limit, so a zero or negative time-out becomes 1 ms.
  require(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, timeout)));
  // Connecting gets at most 10 seconds of the total: 175,000 ms is cut to 10,000, while 5,000
  // stays as it is.
  require(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, std::clamp(timeout, 1L, 10'000L)));
  require(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, takeBody));
  require(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiving));
  require(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, takeHeader));
  require(curl_easy_setopt(handle, CURLOPT_HEADERDATA, &receiving));
  // Progress reports are off by default, and checkCancel would not be called without this.
  require(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L));
  require(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel));
  require(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cancel));

  // libcurl keeps a pointer to this list and doesn't copy it, so it has to live until the transfer
  // is over.
  CurlHeaders headers;
  // libcurl would add "Expect: 100-continue" to a large form; the request
  // carries only the headers it needs.
  if (!call.form.empty() && !headers.append("Expect:")) throw TransferFailed("The request could not be prepared.");
  for (const std::string& line : call.headers) {
    if (!headers.append(line.c_str())) throw TransferFailed("The request could not be prepared.");
  }
  if (headers.get()) require(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
  if (!call.cookie.empty()) require(curl_easy_setopt(handle, CURLOPT_COOKIE, call.cookie.c_str()));

  CurlMime mime;
  if (!call.form.empty()) {
    mime.reset(curl_mime_init(handle));
    if (!mime) throw TransferFailed("The request could not be prepared.");
    for (const FormField& field : call.form) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      if (!part) throw TransferFailed("The request could not be prepared.");
      require(curl_mime_name(part, field.name.c_str()));
      if (field.file) {
        // The length is passed explicitly, so zero bytes inside a file don't cut it short.
        require(curl_mime_data(part, reinterpret_cast<const char*>(field.file->data()), field.file->size()));
        require(curl_mime_filename(part, field.fileName.c_str()));
        if (!field.mediaType.empty()) require(curl_mime_type(part, field.mediaType.c_str()));
      } else {
        require(curl_mime_data(part, field.text.data(), field.text.size()));
      }
    }
    require(curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get()));
  }

  CURLcode result = CURLE_OK;
  {
    Attached attached(multi.get(), handle);
    // Declared after the attachment and so destroyed first: wake-ups are cut off before the
    // request is detached.
    WakeOnCancel wakeOnCancel(cancel, multi.get());
    int running = 1;
    while (running) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        throw TransferFailed("The connection failed.");
      }
      if (cancel.cancelled()) throw Cancelled("Aborted");
      if (!running) break;
      // Waits up to a second for network activity. A wake-up sent just before the wait isn't lost,
      // because libcurl makes the next poll return at once.
      if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        throw TransferFailed("The connection failed.");
      }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
  }
  // The order matters. Cancellation wins even over a complete answer, and the size flag is read
  // before the general error that it causes.
  if (cancel.cancelled() || result == CURLE_ABORTED_BY_CALLBACK) throw Cancelled("Aborted");
  if (result == CURLE_OPERATION_TIMEDOUT) throw TransferTimedOut();
  if (receiving.tooLarge) throw TransferFailed("The answer was larger than expected.");
  // The buffer starts empty and libcurl may leave it so; the generic text for the code then stands
  // in.
  if (result != CURLE_OK) throw TransferFailed(errorText[0] ? errorText : curl_easy_strerror(result));
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace corvelo
