#pragma once
// Owners of libcurl's handles, each released on every path, and the
// library's one-time start-up.
#include <memory>

#include <curl/curl.h>

namespace corvelo {

struct CurlEasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiFree {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlMimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlText = std::unique_ptr<char, CurlTextFree>;

// A header list that grows by appending; empty until the first header.
class CurlHeaders {
 public:
  // False when libcurl could not copy the line.
  bool append(const char* line) {
    curl_slist* grown = curl_slist_append(list_.get(), line);
    if (!grown) return false;
    list_.release();
    list_.reset(grown);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, CurlListFree> list_;
};

// Starts libcurl once per process before the first handle is made; safe to
// call from any thread.
void ensureCurlStarted();

}  // namespace corvelo
