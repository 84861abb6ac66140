#!/usr/bin/env bash
# Fails when a library includes a header of a library above it (doc/
# architecture.md): includes point down, never up, and never sideways between
# two folders of one floor. Usage: check_layers.sh ROOT (the tree, or a fixture
# tree laid out the same way).
set -u
root=$1
cd "$root" || exit 2
# Floors, lowest first. A file may include its own folder's headers and those
# of lower floors.
floor_of() {
  case "$1" in
    platform) echo 0 ;;
    engine/core) echo 1 ;;
    engine/display_state) echo 2 ;;
    engine/bitmap) echo 3 ;;
    engine/display) echo 4 ;;
    engine/gl) echo 5 ;;
    engine/sound) echo 6 ;;
    game/world) echo 7 ;;
    game/particles) echo 8 ;;
    game) echo 9 ;;
    *) echo "" ;;
  esac
}
status=0
while IFS= read -r file; do
  folder=$(dirname "$file")
  own=$(floor_of "$folder")
  [ -n "$own" ] || continue
  while IFS= read -r header; do
    target=$(dirname "$header")
    [ "$target" = "$folder" ] && continue
    floor=$(floor_of "$target")
    [ -n "$floor" ] || continue
    if [ "$floor" -ge "$own" ]; then
      echo "upward include: $file includes $header ($folder is below $target)"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find platform engine game -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
[ $status = 0 ] && echo "layers: every include points down"
exit $status
