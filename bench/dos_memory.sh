#!/usr/bin/env bash
# The conventional memory the DOS stub needs, measured under DOSBox: the
# least free memory, in KiB, with which -t of a small self-extracting file
# runs, and with which -t -d also shows the sample display program's bars.
#   bench/dos_memory.sh BUILD [STUB...]   (FROM=64 TO=200)
# BUILD is a build directory (its zuv, TICKS.EXE, ZUV$DISP.EXE and, without
# STUB arguments, ZEDEVU.EXE). TICKS.EXE /Mk takes all DOS memory but one
# block of k KiB before it starts the file: k is what DOS's MEM reports as
# the largest executable program size, in which DOS places the copy of the
# environment and the program (its PSP included); the DOSBox shell's own
# environment is the one a small DOS setup has. Every k from FROM to TO is
# run in one DOSBox start.
set -euo pipefail
. "$(dirname "$0")/help.sh"
build=$(realpath "${1:?usage: dos_memory.sh BUILD [STUB...]}")
shift
stubs=()
for stub in "$@"; do stubs+=("$(realpath "$stub")"); done
[ ${#stubs[@]} -gt 0 ] || stubs=("$build/ZEDEVU.EXE")
from=${FROM:-64}
to=${TO:-200}
for f in zuv TICKS.EXE 'ZUV$DISP.EXE'; do
  [ -e "$build/$f" ] || { echo "dos_memory: $build/$f is missing; build the tree first" >&2; exit 2; }
done
work=${TMPDIR:-/tmp}/zedevu-dos-memory.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n[autoexec]\n' \
  > "$work/dosbox.conf"
seq 1 200 > "$work/SMALL.TXT"

# The least k of the runs whose output holds what the run must show, with
# the bytes the largest free block then held (k KiB less the 16 bytes of
# the header of the block TICKS took).
least() {
  local prefix=$1 pattern=$2 k
  for k in $(seq "$from" "$to"); do
    if grep -aq -- "$pattern" "$dir/$prefix$k.OUT" 2>/dev/null && grep -aq OK "$dir/$prefix$k.OUT"; then
      echo "$k KiB ($(grep -a '^ticks ' "$dir/$prefix$k.OUT" | tr -d '\r' | awk '{ print $6 }') bytes)"
      return
    fi
  done
  echo "above $to KiB"
}

for stub in "${stubs[@]}"; do
  dir=$work/run
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$work" && "$build/zuv" --stub "$stub" "$dir/SFX.EXE" SMALL.TXT)
  cp "$build/TICKS.EXE" "$build/ZUV\$DISP.EXE" "$dir/"
  for k in $(seq "$from" "$to"); do
    printf 'TICKS /M%d SFX.EXE -t -y > T%d.OUT\r\nTICKS /M%d SFX.EXE -t -y -d > D%d.OUT\r\n' $k $k $k $k
  done > "$dir/RUN.BAT"
  printf 'EXIT\r\n' >> "$dir/RUN.BAT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 600 dosbox -conf "$work/dosbox.conf" \
    -c "mount c \"$dir\"" -c c: -c "CALL RUN.BAT" -c exit >/dev/null 2>&1
  printf '%s (%d bytes)\n  -t needs %s free, -t -d %s (the least that ran)\n' "$stub" \
    "$(stat -c %s "$stub")" "$(least T 'Kontroluji')" "$(least D '100%')"
done
