#!/usr/bin/env bash
# Fails when an #include points to a room above its own (or sideways between window rooms).
# The stack, from the bottom:
#   core -> data -> engine -> grid -> window_kit -> window rooms -> app (shell: on data,
#   below window_kit; grid paints the documents of engine's figures)
# A room includes itself and the rooms it is allowed below; src/, tests/<room>/ and tools/ are
# checked. Usage: scripts/check_layers.sh [project folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

windows="refdata fitness course stats report people roster marks documents"
declare -A below=(
  [core]=""
  [data]="core"
  [engine]="core data"
  [grid]="core data engine"
  [shell]="core data"
  [window_kit]="core data engine grid shell"
  [app]="core data engine grid shell window_kit $windows"
  [tools]="core data engine grid"
)
for w in $windows; do below[$w]="core data engine grid shell window_kit"; done

status=0
check() { # room file
  local room=$1 file=$2 line target
  while IFS= read -r line; do
    target=${line#*#include \"}
    target=${target%%/*}
    if [ "$target" = "$room" ] || [[ " ${below[$room]} " == *" $target "* ]]; then
      continue
    fi
    echo "$file: $room may not include $target: $line" >&2
    status=1
  done < <(grep -nE '^\s*#\s*include\s*"[a-z_]+/' "$file" | grep -vE '"support/' || true)
}

for dir in src/*/; do
  room=$(basename "$dir")
  if [ -z "${below[$room]+set}" ]; then
    echo "src/$room is not a room of the stack; add it to scripts/check_layers.sh" >&2
    status=1
    continue
  fi
  while IFS= read -r file; do check "$room" "$file"; done < <(find "$dir" -name '*.h' -o -name '*.cpp')
done
for dir in tests/*/; do
  room=$(basename "$dir")
  [ -n "${below[$room]+set}" ] || continue
  while IFS= read -r file; do check "$room" "$file"; done < <(find "$dir" -name '*.h' -o -name '*.cpp')
done
while IFS= read -r file; do check tools "$file"; done < <(find tools -name '*.h' -o -name '*.cpp')

if [ "$status" -eq 0 ]; then
  echo "layers: every include points down"
fi
exit "$status"
