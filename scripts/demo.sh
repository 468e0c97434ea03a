#!/usr/bin/env bash
# make demo: builds a bundle for this host's platform from the sample repository that the build
# made (build/sample-repo), served as a local directory. The bundle, the log and the
# configuration the demo used go to demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-build}" && pwd)
demo_dir="$root/demo"
mkdir -p "$demo_dir"

# Paths are absolute: skarpel takes relative ones from its own directory.
cat > "$demo_dir/skarpel.conf" <<CONF
# Written by scripts/demo.sh; see skarpel.conf.example for every option.
install-dir = $demo_dir
temp-dir = $demo_dir
log = $demo_dir/skarpel.log
internet-srvs = $build_dir/sample-repo
CONF

"$build_dir/src/tool/skarpel" --config="$demo_dir/skarpel.conf"

echo
echo "demo: the bundle, its log and the configuration used are in $demo_dir:"
ls -l "$demo_dir"
echo "demo: list the bundle with: unzip -l $demo_dir/skarpel-*-int.zip"
