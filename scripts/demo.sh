#!/usr/bin/env bash
# make demo: runs what the build offers so far on its embedded defaults.
set -euo pipefail
build_dir=${1:-build}
if [ -x "$build_dir/src/tool/skarpel" ]; then
    exec "$build_dir/src/tool/skarpel"
fi
echo "demo: the bundle tool is not part of this build yet; the libraries built and their tests run with 'make test'."
