#pragma once
// The folder beside the checkout that holds real files made by other tools;
// tests that read them skip when it is missing. Its path is compiled into one
// small file the build writes, so the other test objects do not depend on
// where the checkout lies and are shared through the compiler cache.

namespace corvelo::test {

extern const char* const kOutsideSamples;

}  // namespace corvelo::test
