#!/usr/bin/env bash
# The DOS stub's speed under DOSBox at fixed cycle rates: -t of one file of
# C/C++ text packed with method 1, with method 3, stored, and sealed (method
# 1 with the envelope, which the stub verifies first), and of its first KiB
# (method 1: the time of the start, the stub's unpacking included), by this
# build's stub and by the stub of an older commit, in the same run.
#   bench/dos_speed.sh BUILD [TEXT]
#   (BASE=cde56af ROUNDS=3 KIB=1024 CYCLES="3000 20000" BASE_STUB=FILE)
# BUILD is this tree's build directory (its zuv, ZEDEVU.EXE and TICKS.EXE).
# TEXT is a file or directory of text to cut KIB KiB from (for example the
# corpus' text16.bin); without it, this repository's own sources, repeated.
# The older stub is built in a git worktree of BASE, unless BASE_STUB names
# one already built.
#
# DOSBox runs with core=normal and "cycles=fixed N": N instructions to an
# emulated millisecond, and the emulated BIOS clock goes with them. TICKS.EXE
# reads that clock around the EXEC of the stub, so a time is the stub's own
# work (DOSBox's start and the host's load do not count), and the
# instructions it took are close to ms * N (DOSBox counts one cycle an
# instruction in its normal core). A tick is 55 ms, so above 3000 cycles
# each time is of cycles / 3000 runs in a row, as long as one run at 3000.
# Each round runs every file with each stub
# in one DOSBox start, the stubs' order swapped from round to round. Prints,
# per cycle rate and file, the medians of both stubs in KiB/s and
# instructions per byte of output, and the speed ratio of this build to the
# older one.
set -euo pipefail
. "$(dirname "$0")/help.sh"
build=$(realpath "${1:?usage: dos_speed.sh BUILD [TEXT]}")
text=${2:-}
source_dir=$(realpath "$(dirname "$0")/..")
base=${BASE:-cde56af}
rounds=${ROUNDS:-3}
kib=${KIB:-1024}
cycle_rates=${CYCLES:-3000 20000}
for f in zuv ZEDEVU.EXE TICKS.EXE; do
  [ -e "$build/$f" ] || { echo "dos_speed: $build/$f is missing; build the tree first" >&2; exit 2; }
done
command -v dosbox >/dev/null || { echo "dos_speed: dosbox is not installed" >&2; exit 2; }
work=${TMPDIR:-/tmp}/zedevu-dos-speed.$$
mkdir -p "$work/dos"
cleanup() {
  if [ -d "$work/base" ]; then git -C "$source_dir" worktree remove --force "$work/base" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The older stub.
if [ -n "${BASE_STUB:-}" ]; then
  cp "$BASE_STUB" "$work/base.exe"
else
  git -C "$source_dir" worktree add --detach "$work/base" "$base" >/dev/null 2>&1
  cmake -S "$work/base" -B "$work/base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEDEVU_TESTS=OFF >/dev/null
  ninja -C "$work/base/build" ZEDEVU.EXE >/dev/null
  cp "$work/base/build/ZEDEVU.EXE" "$work/base.exe"
fi

# The text: KIB KiB of the given file, of the files of the given directory
# in name order, or of this repository's sources (the reader is cut short).
set +o pipefail
if [ -f "$text" ]; then
  cat "$text"
elif [ -d "$text" ]; then
  find "$text" -type f -print0 | sort -z | xargs -0 cat
else
  for _ in $(seq 1 64); do find "$source_dir/src" "$source_dir/tests" -name '*.[ch]*' -print0 | sort -z | xargs -0 cat; done
fi | head -c $((kib * 1024)) > "$work/DATA.TXT"
set -o pipefail
head -c 1024 "$work/DATA.TXT" > "$work/SMALL.TXT"

# One self-extracting file per kind and stub: N (this build) or O (older).
kinds="M1 M3 ST SE SM"
pack_options() {
  case $1 in
    M1) echo --method 1 DATA.TXT ;;
    M3) echo --method 3 DATA.TXT ;;
    ST) echo --method 0 DATA.TXT ;;
    SE) echo --method 1 --seal bench DATA.TXT ;;
    SM) echo --method 1 SMALL.TXT ;;
  esac
}
for kind in $kinds; do
  for stub in N O; do
    exe=$build/ZEDEVU.EXE
    [ $stub = O ] && exe=$work/base.exe
    # shellcheck disable=SC2046
    (cd "$work" && "$build/zuv" --stub "$exe" "$work/dos/$stub$kind.EXE" $(pack_options $kind))
  done
done
cp "$build/TICKS.EXE" "$work/dos/"

# One DOSBox start: every file with both stubs, in the order given.
run_round() {
  local cycles=$1 first=$2 second=$3
  local runs=$((cycles / 3000 > 1 ? cycles / 3000 : 1))
  : > "$work/dos/RUN.BAT"
  for kind in $kinds; do
    for stub in $first $second; do
      printf 'TICKS /R%d %s%s.EXE -t -y > %s%s.OUT\r\n' $runs $stub $kind $stub $kind >> "$work/dos/RUN.BAT"
    done
  done
  printf 'EXIT\r\n' >> "$work/dos/RUN.BAT"
  printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=fixed %s\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n[autoexec]\n' \
    "$cycles" > "$work/dosbox.conf"
  rm -f "$work"/dos/*.OUT
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 3600 dosbox -conf "$work/dosbox.conf" \
    -c "mount c \"$work/dos\"" -c c: -c "CALL RUN.BAT" -c exit >/dev/null 2>&1
  for kind in $kinds; do
    for stub in N O; do
      local out=$work/dos/$stub$kind.OUT line
      line=$(grep -a '^ticks ' "$out" 2>/dev/null | tr -d '\r' || true)
      if [ -z "$line" ] || [ "$(echo "$line" | awk '{ print $4 }')" != 0 ] || ! grep -aq 'OK' "$out"; then
        echo "dos_speed: the run of $stub$kind.EXE at $cycles cycles failed:" >&2
        cat "$out" >&2 || true
        exit 1
      fi
      echo "$line $runs" | awk '{ print $2 / $7 }' >> "$work/ticks.$cycles.$stub$kind"
    done
  done
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for cycles in $cycle_rates; do
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) = 1 ]; then run_round "$cycles" N O; else run_round "$cycles" O N; fi
  done
done

printf '%d KiB of text, -t under DOSBox (core=normal), %d rounds, medians; this build (new) against %s (old)\n' \
  "$kib" "$rounds" "${BASE_STUB:-$base}"
printf '%-6s %-9s %8s %8s %9s %9s %8s %8s %7s\n' cycles file "ms new" "ms old" "KiB/s new" "KiB/s old" \
  "ins/B new" "ins/B old" "speed x"
for cycles in $cycle_rates; do
  for kind in $kinds; do
    new=$(median < "$work/ticks.$cycles.N$kind")
    old=$(median < "$work/ticks.$cycles.O$kind")
    bytes=$(stat -c %s "$work/DATA.TXT")
    [ $kind = SM ] && bytes=$(stat -c %s "$work/SMALL.TXT")
    awk -v c="$cycles" -v k="$kind" -v n="$new" -v o="$old" -v b="$bytes" 'BEGIN {
      tick = 1000 * 65536 / 1193180;  # ms
      names["M1"] = "method 1"; names["M3"] = "method 3"; names["ST"] = "stored"; names["SE"] = "sealed"
      names["SM"] = "1 KiB"
      printf "%-6s %-9s %8.0f %8.0f %9.1f %9.1f %8.1f %8.1f %7.2f\n", c, names[k], n * tick, o * tick,
        (n ? b / 1024 / (n * tick / 1000) : 0), (o ? b / 1024 / (o * tick / 1000) : 0),
        n * tick * c / b, o * tick * c / b, (n ? o / n : 0) }'
  done
done
