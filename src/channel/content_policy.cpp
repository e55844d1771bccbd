/*
 * Puts fresh nonces into a page and builds the policy header that allows them. fillNonces has to
 * run first, on the page that is really sent, because contentSecurityPolicy takes its result.
 */
#include "src/channel/content_policy.hpp"

#include "src/lib/secure_random.hpp"

namespace corvelo {
namespace {

// Uses one nonce for every occurrence, as the header names a single nonce per directive. Without
// an occurrence, no random bytes are drawn.
std::optional<std::string> replaceAll(std::string& page, std::string_view placeholder) {
  std::size_t at = page.find(placeholder);
  if (at == std::string::npos) return std::nullopt;
  std::string nonce = randomHex(16);
  // Continues behind the inserted nonce, so replaced text is not searched again.
  for (; at != std::string::npos; at = page.find(placeholder, at + nonce.size())) {
    page.replace(at, placeholder.size(), nonce);
  }
  return nonce;
}

}  // namespace

PageNonces fillNonces(std::string& page) {
  PageNonces nonces;
  nonces.script = replaceAll(page, kScriptNoncePlaceholder);
  nonces.style = replaceAll(page, kStyleNoncePlaceholder);
  return nonces;
}

std::string contentSecurityPolicy(std::string_view channelOrigin, const PageNonces& nonces) {
  std::string policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
  if (nonces.script) policy += " 'nonce-" + *nonces.script + "'";
  policy += "; style-src 'self' 'unsafe-inline'";
  if (nonces.style) policy += " 'nonce-" + *nonces.style + "'";
  policy += "; img-src 'self' blob: data:; media-src 'self' blob:; connect-src 'self' ipc: ";
  policy += channelOrigin;
  policy += "; worker-src 'self' blob:";
  return policy;
}

}  // namespace corvelo
