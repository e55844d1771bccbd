/*
 * Feeds parseColor accepted and refused texts from two tables. Accepted ones must come out in the
 * one "#rrggbb" form, whatever their case, length or surrounding space; refused ones must throw
 * Failure with the exact text users see.
 */
#include "engine/color/parse_color.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

struct Accepted {
  const char* text;
  const char* color;
};

TEST(ParseColor, AcceptsNamedAndHexColoursAsLowerCaseSixDigits) {
  const Accepted cases[] = {
      {"red", "#ff0000"},
      {"RED", "#ff0000"},
      {"White", "#ffffff"},
      {"black", "#000000"},
      {"green", "#008000"},  // the CSS green, not the X11 one
      {"gray", "#808080"},
      {"grey", "#808080"},
      {"rebeccapurple", "#663399"},
      {"aliceblue", "#f0f8ff"},       // first of the table
      {"yellowgreen", "#9acd32"},     // last of the table
      {"lightgoldenrodyellow", "#fafad2"},
      {"#0F0", "#00ff00"},
      {"#abc", "#aabbcc"},
      {"#abcf", "#aabbcc"},  // opaque short alpha
      {"#0055FF", "#0055ff"},
      {"#12ab9Cff", "#12ab9c"},  // opaque long alpha
      {"  blue\n", "#0000ff"},
  };
  for (const Accepted& c : cases) {
    EXPECT_EQ(parseColor(c.text), c.color) << c.text;
  }
}

TEST(ParseColor, RefusesWhatIsNotAnOpaqueColour) {
  // "#abce" and "#123456fe" are well formed but one step short of opaque: their alpha is e instead
  // of f, and fe instead of ff.
  const char* refused[] = {
      "transparent", "currentcolor", "reddish", "", " ", "#", "#12", "#12345", "#1234567", "#123456789",
      "#ggg",        "#12345g",      "0055ff",  "#abce", "#123456fe", "#00000000", "red blue", "rgb(1,2,3)",
  };
  for (const char* text : refused) {
    try {
      parseColor(text);
      // Reached only when parseColor returned instead of throwing.
      ADD_FAILURE() << "accepted " << text;
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "Use a named color or a hex color like #0055ff.") << text;
    }
  }
}

}  // namespace
}  // namespace corvelo
