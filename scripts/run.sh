#!/usr/bin/env bash
# Builds the editor (installing what is missing) and starts it; arguments go to the editor,
# so `scripts/run.sh article.txt` opens that file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
MOFA_TARGETS="mofa-editor mofa" "$root/scripts/build.sh" >&2
exec "$root/build/src/app/mofa-editor" "$@"
