#!/bin/sh
# Times a conversion run of ten short 1080p clips: the pause between one
# item's end and the next item's start, and how often snapshots go out.
set -e
cd "$(dirname "$0")/.."
exec ./build/corvelo_tests --gtest_also_run_disabled_tests --gtest_filter='RunTiming.*'
