#!/usr/bin/env bash
# The preview's measured estimate on the page's path, how soon a cancelled
# preview frees the CPU, and how close estimates come to exported sizes.
set -euo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
cd "$(dirname "$0")"
python3 preview.py "$corvelo"
python3 estimate_accuracy.py "$corvelo"
python3 joined_estimate_accuracy.py "$corvelo"
