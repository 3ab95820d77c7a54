#!/usr/bin/env bash
# Builds everything, installs it under ./install and says where it went.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
cmake --install build --prefix "$PWD/install" >/dev/null
echo "Installed under $PWD/install:"
(cd install && find bin lib include -maxdepth 2 | sort | sed 's/^/  /')
