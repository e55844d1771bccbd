#!/usr/bin/env bash
# The test suite's short fuzz run: a few seconds per target. Skipped (exit
# code 77) where clang++ with libFuzzer is not installed.
set -uo pipefail
cd "$(dirname "$0")/../.."
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed; the fuzz smoke run is skipped."
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$probe/t.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/t.cpp" -o "$probe/t" 2>/dev/null; then
  echo "clang++ cannot build libFuzzer targets here; the fuzz smoke run is skipped."
  exit 77
fi
FUZZ_SMOKE=1 exec tests/fuzz/run "${1:-5}"
