/*
 * Pins the policy as an exact string and checks how placeholders turn into nonces. The first test
 * passes nonces by hand; the second lets fillNonces draw them.
 */
#include "src/channel/content_policy.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

TEST(ContentPolicy, ListsTheDirectivesInOrderWithTheNoncesUsed) {
  // Empty nonces must leave no trace in either directive. The strings are compared whole, so a
  // changed order or separator fails too.
  EXPECT_EQ(contentSecurityPolicy("http://127.0.0.1:4000", {}),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; "
            "media-src 'self' blob:; connect-src 'self' ipc: http://127.0.0.1:4000; "
            "worker-src 'self' blob:");
  EXPECT_EQ(contentSecurityPolicy("http://127.0.0.1:1", {"abc", "def"}),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'nonce-abc'; "
            "style-src 'self' 'unsafe-inline' 'nonce-def'; img-src 'self' blob: data:; "
            "media-src 'self' blob:; connect-src 'self' ipc: http://127.0.0.1:1; "
            "worker-src 'self' blob:");
}

TEST(ContentPolicy, FillsEveryPlaceholderWithOneFreshNoncePerPage) {
  const std::string page =
      "<script nonce=\"__CORVELO_SCRIPT_NONCE__\"></script><script nonce=\"__CORVELO_SCRIPT_NONCE__\">"
      "</script>";
  // fillNonces edits its argument, so each run needs its own copy of the page.
  std::string first = page;
  std::string second = page;
  PageNonces a = fillNonces(first);
  PageNonces b = fillNonces(second);
  ASSERT_TRUE(a.script && b.script);
  // Sixteen random bytes written as hex give 32 characters.
  EXPECT_EQ(a.script->size(), 32u);
  EXPECT_NE(*a.script, *b.script);
  EXPECT_FALSE(a.style);
  EXPECT_EQ(first, "<script nonce=\"" + *a.script + "\"></script><script nonce=\"" + *a.script +
                       "\"></script>");
  // Script and style are independent: a page with only a style placeholder gets no script nonce.
  std::string styled = "<style nonce=\"__CORVELO_STYLE_NONCE__\"></style>";
  PageNonces c = fillNonces(styled);
  EXPECT_FALSE(c.script);
  EXPECT_TRUE(c.style);
}

}  // namespace
}  // namespace corvelo
