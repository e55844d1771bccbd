#!/bin/sh
# Times a conversion run of ten short 1080p clips: the pause between one
# item's end and the next item's start, and how often snapshots go out.
set -e
cd "$(dirname "$0")/.."
exec ./build/run_timing_bench --gtest_brief=0
