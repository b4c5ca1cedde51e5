#!/usr/bin/env bash
# Installs what is missing, builds, and runs the viewer on the files given.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

viewer="$build/apps/OrvoViewer/OrvoViewer"
if [ ! -x "$viewer" ]; then
  echo "run: the libraries are built, but the viewer OrvoViewer is not built yet." >&2
  exit 1
fi
exec "$viewer" "$@"
