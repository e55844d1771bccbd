#pragma once
// One HTTP request made with libcurl, for the assistant's editing service
// and the provider behind it: no redirects followed, no proxy unless asked,
// a time-out over the whole exchange, and a cancellation that stops the
// transfer at once.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/failure.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// One field of a multipart form: text, or a file when `file` is set.
struct FormField {
  std::string name;
  std::string text;
  SharedBytes file;
  std::string fileName;
  std::string mediaType;
};

struct HttpCall {
  std::string url;
  // With fields the request is a multipart POST, the fields in this order;
  // without, a GET.
  std::vector<FormField> form;
  // Extra header lines ("Name: value"). Their values never appear in a
  // failure's text.
  std::vector<std::string> headers;
  std::string cookie;  // "name=value", sent as the Cookie header when set
  // "http" or "https"; a URL of any other scheme fails before connecting.
  std::string allowedSchemes = "https";
  bool useProxy = false;  // the environment's proxy settings
  std::chrono::milliseconds timeout{5000};
  std::size_t responseLimit = 64u << 20;
};

struct HttpAnswer {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, final response only
  Bytes body;

  const std::string* header(std::string_view lowerName) const;
  // The Content-Type without parameters, lower case; empty when absent.
  std::string mediaType() const;
};

// The exchange ran out of time.
class TransferTimedOut : public Failure {
 public:
  TransferTimedOut() : Failure("The request timed out.") {}
};

// No answer: the peer could not be reached, the connection broke, the
// answer was too large. The text is libcurl's, naming no header or field.
class TransferFailed : public Failure {
 public:
  using Failure::Failure;
};

// Blocks until the answer is in. Fails with TransferTimedOut or
// TransferFailed, or Cancelled("Aborted") once `cancel` is raised.
HttpAnswer performHttpCall(const HttpCall& call, const CancelToken& cancel);

}  // namespace corvelo
