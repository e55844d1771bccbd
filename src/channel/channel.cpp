#include "src/channel/channel.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include "assistant/image_edit_client.hpp"
#include "src/channel/blob_store.hpp"
#include "src/channel/byte_ranges.hpp"
#include "src/commands/commands.hpp"
#include "src/channel/content_policy.hpp"
#include "src/lib/embedded_files.hpp"
#include "src/channel/event_hub.hpp"
#include "src/channel/http_server.hpp"
#include "src/image_edit/image_edit_route.hpp"
#include "src/lib/secure_random.hpp"

namespace corvelo {
namespace {

// Compares without stopping at the first difference, so timing tells nothing.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // OR keeps each differing bit set, so one unequal byte anywhere leaves `difference` nonzero to
  // the end.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Splits the header at semicolons and returns the value of the first pair with this name, or an
// empty string when there is none.
std::string cookieValue(const std::string& header, std::string_view name) {
  std::size_t position = 0;
  while (position < header.size()) {
    std::size_t end = header.find(';', position);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + position, end - position);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The strict size test makes sure there is a character after the name, and requiring '=' there
    // keeps a longer name with the same beginning from matching.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    position = end + 1;
  }
  return {};
}

HttpResponse forbidden() { return HttpResponse::text(403, "Forbidden."); }

// Percent-encodes a file name for Content-Disposition's filename* form.
std::string encodeFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || std::string_view("-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      // Each byte is written as two hex digits, so a space becomes %20 and a UTF-8 "é" becomes
      // %C3%A9.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Answers bytes held elsewhere, honouring a single Range: media players in
// the web view ask for ranges and fail on a plain full answer.
HttpResponse bytesResponse(const HttpRequest& request, std::shared_ptr<const Bytes> bytes,
                           std::string_view mediaType) {
  HttpResponse response;
  response.with("Content-Type", std::string(mediaType)).with("Accept-Ranges", "bytes");
  const std::size_t size = bytes->size();
  ByteRange range{0, size};
  RangeAnswer answer = RangeAnswer::Whole;
  if (const std::string* header = request.header("range")) {
    answer = parseByteRange(*header, size, range);
  }
  if (answer == RangeAnswer::Unsatisfiable) {
    // This replaces the whole response, so the media type set above does not stay on the error
    // text.
    response = HttpResponse::text(416, "The requested range is outside the file.");
    response.with("Content-Range", "bytes */" + std::to_string(size));
    return response;
  }
  if (answer == RangeAnswer::Partial) {
    response.status = 206;
    // The header names the last byte, not the one after it: offset 10 and length 10 of 100 give
    // "bytes 10-19/100".
    response.with("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                       std::to_string(range.offset + range.length - 1) + "/" +
                                       std::to_string(size));
  } else {
    range = {0, size};
  }
  response.sharedBody = std::move(bytes);
  // The range is a window on the shared buffer; no slice is copied, and the response keeps the
  // buffer alive.
  response.sharedOffset = range.offset;
  response.sharedLength = range.length;
  return response;
}

}  // namespace

HttpResponse eventStreamHead() {
  HttpResponse head;
  head.with("Content-Type", "text/event-stream").with("Cache-Control", "no-store");
  return head;
}

Channel::Channel(const EmbeddedFiles& files, const CommandTable& commands, EventHub& events,
                 BlobStore& blobs, std::uint16_t port, ChannelHooks hooks, HttpLimits limits)
    : files_(files),
      commands_(commands),
      events_(events),
      blobs_(blobs),
      hooks_(std::move(hooks)),
      secret_(randomHex(32)) {
  // Created after the members are set, because both callbacks use `this` and read hooks_ and
  // secret_.
  server_ = std::make_unique<HttpServer>(
      port, [this](const HttpRequest& request) { return check(request); },
      [this](HttpRequest&& request, std::shared_ptr<Responder> responder) {
        handle(std::move(request), responder);
      },
      limits);
}

Channel::~Channel() = default;

std::uint16_t Channel::port() const { return server_->port(); }

std::size_t Channel::openConnections() const { return server_->openConnections(); }

// Has no trailing slash, since check() compares it with the Origin header character by character.
std::string Channel::origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

// Whoever opens this address gets the cookie from serveEmbedded(), so it must be treated like the
// secret itself.
std::string Channel::startAddress() const { return origin() + "/?key=" + secret_; }

bool Channel::authorised(const HttpRequest& request) const {
  const std::string* cookie = request.header("cookie");
  // A second Cookie header is refused rather than choosing between the two. A missing cookie reads
  // as an empty string, which fails on length.
  return cookie && request.headerCount("cookie") == 1 && sameSecret(cookieValue(*cookie, kSecretCookie), secret_);
}

// Works from the request head alone. The order matters: closing and origin come first, then the
// method, then the cookie, so a caller without the cookie is not told which hooks are set.
HeadDecision Channel::check(const HttpRequest& request) const {
  auto refuse = [](HttpResponse response) {
    HeadDecision decision;
    decision.refusal = std::move(response);
    return decision;
  };
  if (closing_) return refuse(HttpResponse::text(503, "Corvelo is closing."));
  // One Host, the channel's own: another site's page, or a name that
  // resolves here by rebinding, is refused. So is any doubt about it.
  if (request.headerCount("host") > 1 || request.headerCount("origin") > 1) {
    return refuse(HttpResponse::text(400, "The request could not be read."));
  }
  const std::string* host = request.header("host");
  // The text must match with its port, so "localhost" is refused as well.
  if (!host || *host != "127.0.0.1:" + std::to_string(port())) return refuse(forbidden());
  const std::string* origin = request.header("origin");
  // A missing Origin passes, because browsers leave it out of ordinary page loads.
  if (origin && *origin != this->origin()) return refuse(forbidden());

  if (request.path == kImageEditPath) {
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
      return refuse(HttpResponse::text(405, "Method not allowed.").with("Allow", "GET, HEAD, POST"));
    }
    if (!authorised(request)) return refuse(forbidden());
    if (!hooks_.imageEdit) return refuse(HttpResponse::text(404, "Image edits are not taken here."));
    // GET and HEAD carry no form, so they go to the hook with the default decision.
    if (request.method != "POST") return {};
    const std::string* type = request.header("content-type");
    if (!type || request.headerCount("content-type") != 1 || !hasMediaType(*type, "multipart/form-data")) {
      return refuse(HttpResponse::text(415, "Image edits take multipart/form-data."));
    }
    // This hook is optional and can turn a POST away before the form's own body limit is granted.
    if (hooks_.imageEditRefusal) {
      if (auto refusal = hooks_.imageEditRefusal()) return refuse(std::move(*refusal));
    }
    HeadDecision decision;
    decision.bodyLimit = kImageEditFormLimit;
    decision.tooLargeText = "The image exceeds the 10 MB upload limit.";
    return decision;
  }

  const bool command = request.path.starts_with("/ipc/");
  const bool layerUpload = request.path == "/upload-layer";
  if (command || request.path == "/upload" || layerUpload) {
    if (request.method != "POST") {
      return refuse(HttpResponse::text(405, "Method not allowed.").with("Allow", "POST"));
    }
    if (!authorised(request)) return refuse(forbidden());
    const std::string* type = request.header("content-type");
    HeadDecision decision;
    if (command) {
      if (!type || request.headerCount("content-type") != 1 || !hasMediaType(*type, "application/json")) {
        return refuse(HttpResponse::text(415, "Commands take application/json."));
      }
      // One command has a body limit of its own; the others share kCommandLimit.
      decision.bodyLimit = request.path == "/ipc/write_export_file" ? kFileCommandLimit : kCommandLimit;
      return decision;
    }
    if (!(layerUpload ? hooks_.layerUpload : hooks_.upload)) {
      return refuse(HttpResponse::text(404, "Uploads are not taken here."));
    }
    if (!type || request.headerCount("content-type") != 1 || !hasMediaType(*type, "application/octet-stream")) {
      return refuse(HttpResponse::text(415, "Uploads take application/octet-stream."));
    }
    // The hooks are given a name that is neither empty nor holds a slash of either kind: "a/b.png"
    // is answered with 400.
    std::string name;
    if (!queryParameter(request.query, "name", name) || name.empty() ||
        name.find_first_of("/\\") != std::string::npos) {
      return refuse(HttpResponse::text(400, "An upload needs the file's name."));
    }
    decision.bodyLimit = layerUpload ? kLayerUploadLimit : kUploadLimit;
    decision.tooLargeText = layerUpload ? "Layer files must be smaller than 16 MB."
                                        : "This prototype supports up to 100 MB of source files per session.";
    return decision;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    return refuse(HttpResponse::text(405, "Method not allowed.").with("Allow", "GET, HEAD"));
  }
  // Embedded files need no cookie, as the start page has to load before the cookie can be set.
  if ((request.path == "/events" || request.path.starts_with("/blob/")) && !authorised(request)) {
    return refuse(forbidden());
  }
  return {};
}

// Expects a request that check() let through. Paths that match no route fall to the embedded
// files.
void Channel::handle(HttpRequest&& request, const std::shared_ptr<Responder>& responder) {
  if (request.path.starts_with("/ipc/")) return serveCommand(std::move(request), responder);
  if (request.path == "/upload" || request.path == "/upload-layer") return serveUpload(std::move(request), responder);
  if (request.path == "/events") return serveEvents(request, responder);
  if (request.path == kImageEditPath) {
    // The callback holds the responder by value, so the hook may answer after this method has
    // returned.
    return hooks_.imageEdit(std::move(request), [responder](HttpResponse response) { responder->send(std::move(response)); });
  }
  if (request.path.starts_with("/blob/")) return serveBlob(request, responder);
  serveEmbedded(request, responder);
}

void Channel::serveCommand(HttpRequest&& request, const std::shared_ptr<Responder>& responder) {
  std::string name;
  // Five characters are "/ipc/"; a path with nothing after it ends here as an unknown command.
  if (!percentDecode(std::string_view(request.path).substr(5), name) || name.empty()) {
    return responder->send(HttpResponse::text(404, "Unknown command."));
  }
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value and is
  // caught below. An empty body counts as no arguments.
  nlohmann::json args = request.body.empty() ? nlohmann::json::object()
                                              : nlohmann::json::parse(request.body, nullptr, false);
  // The parsed arguments hold their own copies, so the raw body is freed before the command runs.
  request.body = Bytes();
  if (args.is_discarded() || !args.is_object()) {
    return responder->send(HttpResponse::text(400, "Command arguments must be one JSON object."));
  }
  Reply reply = [responder](CommandResult result) {
    if (auto* json = std::get_if<nlohmann::json>(&result)) {
      responder->send(HttpResponse::text(200, json->dump(), "application/json"));
    } else if (auto* bytes = std::get_if<std::shared_ptr<const Bytes>>(&result)) {
      HttpResponse response;
      response.with("Content-Type", "application/octet-stream");
      // The size has to be read before the next line moves the pointer away.
      response.sharedLength = (*bytes)->size();
      response.sharedBody = std::move(*bytes);
      responder->send(std::move(response));
    } else {
      const auto& failure = std::get<CommandFailure>(result);
      // A nonzero status wins; otherwise an argument error gives 400 and other failures 422.
      responder->send(HttpResponse::text(failure.status ? failure.status : failure.argumentError ? 400 : 422,
                                         failure.text));
    }
  };
  // The shared table comes first, so a page command cannot replace one of its names. Without a
  // page hook, unknown names go to the table too.
  if (commands_.contains(name) || !hooks_.pageCommand) return commands_.invoke(name, args, std::move(reply));
  std::string page;
  queryParameter(request.query, "page", page);
  hooks_.pageCommand(std::move(page), std::move(name), std::move(args), std::move(reply));
}

// Calls the hook without testing it, since check() has refused uploads that have none. `page`
// stays empty when the query lacks it.
void Channel::serveUpload(HttpRequest&& request, const std::shared_ptr<Responder>& responder) {
  std::string name;
  queryParameter(request.query, "name", name);
  std::string page;
  queryParameter(request.query, "page", page);
  auto& hook = request.path == "/upload-layer" ? hooks_.layerUpload : hooks_.upload;
  hook(std::move(page), std::move(name), std::move(request.body),
       [responder](HttpResponse response) { responder->send(std::move(response)); });
}

void Channel::serveEvents(const HttpRequest& request, const std::shared_ptr<Responder>& responder) {
  std::string page;
  // A request that names its page goes to the page hook when there is one; the rest share the
  // common event hub.
  if (hooks_.pageEvents && queryParameter(request.query, "page", page)) {
    return hooks_.pageEvents(std::move(page), responder);
  }
  responder->openStream(eventStreamHead(), {});
  // Sets the browser's reconnect delay to 1000 ms; the blank line ends the block. The stream must
  // be opened before this push.
  responder->push("retry: 1000\n\n");
  events_.subscribe([responder](const std::string& message) { return responder->push(message); });
}

void Channel::serveBlob(const HttpRequest& request, const std::shared_ptr<Responder>& responder) {
  // Six characters are "/blob/". The copy found here shares the bytes, so releasing the blob does
  // not cut off this answer.
  auto blob = blobs_.find(request.path.substr(6));
  if (!blob) return responder->send(HttpResponse::text(404, "This file is no longer available."));
  HttpResponse response = bytesResponse(request, blob->bytes, blob->mediaType);
  std::string download;
  if (queryParameter(request.query, "download", download)) {
    // The name is percent-encoded, so quotes or line breaks in it cannot alter the header.
    response.with("Content-Disposition", "attachment; filename*=UTF-8''" + encodeFileName(download));
  }
  response.with("Cache-Control", "no-store");
  responder->send(std::move(response));
}

void Channel::serveEmbedded(const HttpRequest& request, const std::shared_ptr<Responder>& responder) {
  // Opening the page with "?key=" hands the secret over as a cookie the page
  // cannot read, then drops it from the address.
  std::string key;
  // A wrong key is not an error: the page is served as usual, but without setting the cookie.
  if (queryParameter(request.query, "key", key) && sameSecret(key, secret_)) {
    std::string rest = queryWithout(request.query, "key");
    HttpResponse response = HttpResponse::text(302, "");
    // Other parameters are kept, and the "?" is left out when none remain.
    response.with("Location", request.path + (rest.empty() ? "" : "?" + rest))
        .with("Set-Cookie", std::string(kSecretCookie) + "=" + secret_ +
                                "; Path=/; HttpOnly; SameSite=Strict")
        .with("Cache-Control", "no-store");
    return responder->send(std::move(response));
  }

  std::string decoded;
  // A path that cannot be decoded is treated as the start page.
  if (!percentDecode(request.path, decoded)) decoded = "/";
  const std::string path =
      resolveEmbeddedPath(decoded, [this](std::string_view p) { return files_.contains(p); });
  auto content = files_.content(path);
  if (!content) return responder->send(HttpResponse::text(404, "The start page is missing."));
  const std::string_view type = mediaTypeFor(path);
  HttpResponse response;
  if (type.starts_with("text/html")) {
    // Works on a copy, because fillNonces() changes the text and the embedded file must stay as it
    // is.
    std::string page(content->begin(), content->end());
    PageNonces nonces = fillNonces(page);
    response = HttpResponse::text(200, std::move(page), std::string(type));
    // The policy must carry the nonces filled into this same copy, or the browser would block the
    // elements that bear them; no-store keeps the pair from being reused.
    response.with("Content-Security-Policy", contentSecurityPolicy(origin(), nonces))
        .with("Cache-Control", "no-store")
        .with("Referrer-Policy", "no-referrer");
  } else {
    response = bytesResponse(request, std::move(content), type);
    // no-cache lets the browser keep the file but makes it ask again before each use.
    response.with("Cache-Control", "no-cache");
  }
  // Keeps the browser to the declared media type instead of guessing one from the bytes.
  response.with("X-Content-Type-Options", "nosniff");
  responder->send(std::move(response));
}

}  // namespace corvelo
