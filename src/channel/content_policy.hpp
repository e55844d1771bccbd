#pragma once
// The content security policy of every page the program serves, and the
// per-response nonces that let a page's own inline scripts and styles run.
#include <optional>
#include <string>
#include <string_view>

namespace corvelo {

// What a page writes in place of the nonce of its inline scripts and styles.
inline constexpr std::string_view kScriptNoncePlaceholder = "__CORVELO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__CORVELO_STYLE_NONCE__";

struct PageNonces {
  std::optional<std::string> script;
  std::optional<std::string> style;
};

// Replaces each placeholder in the page with a fresh random nonce and answers
// the nonces used; a placeholder that does not occur gets none.
PageNonces fillNonces(std::string& page);

// The policy header value. `channelOrigin` is the loopback address the page
// talks to ("http://127.0.0.1:PORT"). A nonce joins its directive only when
// the page used it: with a nonce present, browsers stop honouring
// 'unsafe-inline' for styles.
std::string contentSecurityPolicy(std::string_view channelOrigin, const PageNonces& nonces);

}  // namespace corvelo
