#!/usr/bin/env bash
# The browser tests: builds the page (scripts/build_web.sh), installs
# puppeteer-core as the lock file pins it, and runs tests/web/*.test.js
# with Node's test runner against the page in Debian's headless chromium,
# on archives packed by the native build's zuv.
#
#   tests/web/run.sh [BUILD_DIR]
# BUILD_DIR holds the native zuv and zedevu (default: build). Node's test
# runner prints its counts at the end ("# pass N", "# fail N"); the exit
# status is 0 only when every test passed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
. scripts/packages.sh
ensure_packages "${ZEDEVU_WEB_TEST_PACKAGES[@]}"
scripts/build_web.sh
scripts/web_node_modules.sh
export NODE_PATH=$PWD/build-web/node/node_modules ZEDEVU_BUILD_DIR=$build
exec node --test --test-reporter=tap tests/web/
