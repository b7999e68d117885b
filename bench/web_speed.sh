#!/usr/bin/env bash
# The page's speed against the native extractor: a 16 MiB text member
# (text16.bin of the reference corpus, or FILE) packed by zuv, tested with
# "Test all" in the page in headless chromium and with `zedevu -t`
# natively, in alternating rounds. Prints each one's median time and MB/s
# and the ratio (the page's speed over the native one; the page should
# reach at least 0.5).
#   bench/web_speed.sh [FILE [ROUNDS]]
# Builds the page (scripts/build_web.sh) and the native programs into build
# when they are missing; FILE defaults to build/corpus/text16.bin, rebuilt
# with bench/rebuild_corpus.sh when missing.
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
file=${1:-build/corpus/text16.bin}
rounds=${2:-7}
[ -f "$file" ] || [ "$file" != build/corpus/text16.bin ] || bench/rebuild_corpus.sh >/dev/null
[ -x build/zuv ] && [ -x build/zedevu ] || { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && ninja -C build zuv zedevu; }
[ -f build-web/web/index.html ] || scripts/build_web.sh
scripts/web_node_modules.sh
NODE_PATH=$PWD/build-web/node/node_modules exec node bench/web_speed.js "$(realpath "$file")" "$rounds"
