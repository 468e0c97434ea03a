#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and the demo need.
# Non-interactive and idempotent: when everything is there it only checks and returns.
set -euo pipefail

packages=(
    # build
    cmake make g++ pkg-config
    # libraries
    libssl-dev openssl libcurl4-openssl-dev zlib1g-dev libminizip-dev libpugixml-dev
    liblzma-dev libzstd-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev gettext python3 python3-pyftpdlib nginx-light
    tinyproxy curl zstd xz-utils gzip zip unzip
    # fuzzing (make fuzz) and clang's sanitizer runtime
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
