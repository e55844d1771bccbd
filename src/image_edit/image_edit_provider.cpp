/*
 * Sends one picture and its prompt to the configured provider and turns what comes back into the
 * page's response. forwardImageEdit judges the status first, then the body, which may be raw
 * picture bytes or JSON with the picture in base64. Provider and transport texts pass through
 * withoutKey before they enter an error sentence. Cancellation is not caught here and goes on to
 * the caller.
 */
#include "src/image_edit/image_edit_provider.hpp"

#include <array>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "assistant/http_call.hpp"

namespace corvelo {
namespace {

// Base64 text as the API sends it; nothing when it is malformed.
std::optional<Bytes> decodeBase64(std::string_view text) {
  // Built once, on the first call, and indexed by any unsigned char; -1 marks bytes outside the
  // alphabet.
  static const std::array<int, 256> values = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
  }();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const int value = values[c];
    if (value < 0) return std::nullopt;
    // Old bits are not masked off: they shift out of the top, and the cast to a byte keeps the low
    // eight. For "TWFu", T and W make 12 bits, the first byte is 1238 >> 4 = 77, which is 'M', and
    // 4 bits wait for the next character.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  // Six bits left mean a lone last character, as in "TWFuT", which cannot make a byte. Two or four
  // left over are the normal end of padded text and are dropped.
  if (bits >= 6) return std::nullopt;
  return out;
}

// The media type the bytes themselves show.
std::string sniffedImageType(const Bytes& bytes) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  // The four bytes between the two marks hold a length, so they are skipped; RIFF alone could also
  // be a WAV file.
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  return "application/octet-stream";
}

// Outside text with every copy of the key taken out, on one short line.
std::string withoutKey(std::string text, const std::string& key) {
  // Done before the text is shortened, since a cut through a key would leave a part that find no
  // longer matches. An empty key is skipped because it would match at 0 forever.
  for (std::size_t at; !key.empty() && (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), "…");
  for (char& c : text) {
    // Without the cast, UTF-8 bytes are negative where char is signed and would turn into spaces.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (text.size() > 300) text = text.substr(0, 300) + "…";
  return text;
}

// Empty text means there is no usable count, be it missing, negative, fractional or quoted.
// contains comes before the lookup because [] on a const object needs the name to exist.
std::string countText(const nlohmann::json& usage, const char* name) {
  if (!usage.is_object() || !usage.contains(name) || !usage[name].is_number_unsigned()) return {};
  return std::to_string(usage[name].get<std::uint64_t>());
}

}  // namespace

HttpResponse jsonErrorResponse(int status, const std::string& text) {
  HttpResponse response =
      HttpResponse::text(status, nlohmann::json{{"error", text}}.dump(), "application/json; charset=utf-8");
  response.with("Cache-Control", "no-store");
  return response;
}

HttpResponse forwardImageEdit(const ProviderSettings& provider, SharedBytes png, const std::string& prompt,
                              std::chrono::milliseconds timeout, const CancelToken& cancel) {
  HttpCall call;
  call.url = provider.editsUrl();
  // Plain http and a direct connection go together: a proxy would take a loopback address for its
  // own machine.
  call.allowedSchemes = provider.loopbackHttp ? "http,https" : "https";
  call.useProxy = !provider.loopbackHttp;
  call.timeout = timeout;
  call.headers = {"Authorization: Bearer " + provider.key, "Accept: application/json"};
  call.form = {
      {"image", {}, std::move(png), "source.png", "image/png"},
      {"prompt", prompt, nullptr, {}, {}},
      {"model", provider.model, nullptr, {}, {}},
  };
  // A base64 picture of the largest size the API makes, with room to spare.
  call.responseLimit = 96u << 20;

  // Once the provider answered, the page learns which provider it was.
  auto labelled = [&](HttpResponse response) {
    response.with("X-Corvelo-Provider", provider.model);
    return response;
  };
  HttpAnswer answer;
  try {
    answer = performHttpCall(call, cancel);
  } catch (const TransferTimedOut&) {
    return jsonErrorResponse(504, "The image provider did not answer in time. Check provider usage before "
                                  "submitting again.");
  } catch (const TransferFailed& failure) {
    return jsonErrorResponse(502, "The image provider could not be reached (" +
                                      withoutKey(failure.what(), provider.key) + ").");
  }

  const long status = answer.status;
  // Keeps its own status, so it must come before the general branch below, which would make it a
  // 502.
  if (status == 429) {
    return labelled(jsonErrorResponse(429, "The image provider's request limit was reached."));
  }
  if (status >= 300 && status < 400) {
    return labelled(jsonErrorResponse(502, "The image provider answered with a redirect, which Corvelo does not "
                                           "follow. Check the image-edit address."));
  }
  // Sent as 502, since a 401 or 403 from this route would look like a refusal of the page's own
  // request.
  if (status == 401 || status == 403) {
    return labelled(jsonErrorResponse(502, "The image provider refused the key (HTTP " + std::to_string(status) +
                                               "). Check the image-edit key."));
  }
  // Does not throw: a body that is not JSON gives a discarded value, for which is_object() is
  // false.
  const auto json = nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
  if (status < 200 || status >= 300) {
    std::string text = "The image provider answered HTTP " + std::to_string(status) + ".";
    // A refused request (a prompt the provider's rules turn down) says why.
    if (status >= 400 && status < 500 && json.is_object() && json.contains("error") && json["error"].is_object() &&
        json["error"].contains("message") && json["error"]["message"].is_string()) {
      text = "The image provider refused the edit: " +
             withoutKey(json["error"]["message"].get<std::string>(), provider.key);
    }
    return labelled(jsonErrorResponse(502, text));
  }

  Bytes image;
  nlohmann::json usage;
  // usage stays null on this path, so a raw picture carries no token headers.
  if (answer.mediaType().starts_with("image/")) {
    image = std::move(answer.body);
  } else {
    if (!json.is_object()) {
      return labelled(jsonErrorResponse(502, "The image provider's answer could not be read."));
    }
    const nlohmann::json* first = nullptr;
    if (json.contains("data") && json["data"].is_array() && !json["data"].empty() && json["data"][0].is_object()) {
      first = &json["data"][0];
    }
    if (first && first->contains("b64_json") && (*first)["b64_json"].is_string()) {
      auto decoded = decodeBase64((*first)["b64_json"].get_ref<const std::string&>());
      if (!decoded) return labelled(jsonErrorResponse(502, "The image provider's picture could not be read."));
      image = std::move(*decoded);
    } else if (first && first->contains("url")) {
      // Fetching an address the provider names would let its answer send
      // this program anywhere; only an inline picture is taken.
      return labelled(jsonErrorResponse(502, "The image provider answered with a link instead of the picture. "
                                             "Choose a model that returns base64 images."));
    } else {
      return labelled(jsonErrorResponse(502, "The image provider returned no picture."));
    }
    if (json.contains("usage")) usage = json["usage"];
  }

  auto bytes = std::make_shared<const Bytes>(std::move(image));
  HttpResponse response;
  response.with("Content-Type", sniffedImageType(*bytes)).with("Cache-Control", "no-store");
  // Read before the next line moves the pointer away.
  response.sharedLength = bytes->size();
  response.sharedBody = std::move(bytes);
  // Without a total, the input and output counts are left out too.
  if (const std::string total = countText(usage, "total_tokens"); !total.empty()) {
    response.with("X-Corvelo-total-tokens", total);
    if (const std::string input = countText(usage, "input_tokens"); !input.empty()) {
      response.with("X-Corvelo-input-tokens", input);
    }
    if (const std::string output = countText(usage, "output_tokens"); !output.empty()) {
      response.with("X-Corvelo-output-tokens", output);
    }
  }
  return labelled(std::move(response));
}

}  // namespace corvelo
