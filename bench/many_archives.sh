#!/usr/bin/env bash
# Many small archives in one run: zuv --list (with and without --json,
# with one job and with the default) and zuv --test over COUNT
# self-extracting files of a few small members each, against unzip -Z1
# (zipinfo) over the same files as zips, alternating rounds; CPU time
# (user + system) and wall time per archive, medians. Then one larger
# archive listed and tested: zuv --list and --test against zedevu -l and
# -t on the same file.
#   bench/many_archives.sh [BUILD_DIR] [ROUNDS] [COUNT] [LARGE_FILE]
# BASELINE_ZUV=PATH runs another zuv (an older build, say) in the same
# modes and rounds too ("base: ..." rows), so that a change is measured
# against what it changes under the same load.
# Defaults: build, 5 rounds, 10000 archives, and for the larger archive
# build/corpus/mix64.bin where bench/rebuild_corpus.sh made it, else 32 MiB
# of the repository's own sources repeated. The archives are made once
# in $TMPDIR/zedevu-many-archives and kept. Peers that are missing (unzip,
# zip) are installed with apt-get, for the benchmark only.
set -euo pipefail
. "$(dirname "$0")/help.sh"
build=$(realpath "${1:-build}")
rounds=${2:-5}
count=${3:-10000}
large=${4:-$build/corpus/mix64.bin}
zuv=$build/zuv
baseline=${BASELINE_ZUV:+$(realpath "$BASELINE_ZUV")}
zedevu=$build/zedevu
source_dir=$(realpath "$(dirname "$0")/..")

need=()
command -v unzip >/dev/null || need+=(unzip)
command -v zip >/dev/null || need+=(zip)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

work=${TMPDIR:-/tmp}/zedevu-many-archives
mkdir -p "$work"

# COUNT archives of three members (a text file, a directory, a file in it),
# each as A#####.EXE and a#####.zip of the same files.
make_archives() {
  local dir=$work/archives$count
  [ -f "$dir.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir/files/DOC"
  echo "making $count archives in $dir" >&2
  for ((i = 1; i <= count; i++)); do
    local name
    name=$(printf '%05d' "$i")
    printf 'archive %d: read me\n' "$i" > "$dir/files/README.TXT"
    printf 'archive %d: %0*d\n' "$i" $((i % 300)) 0 > "$dir/files/DOC/NOTES.TXT"
    (cd "$dir/files" && "$zuv" --jobs 1 "$dir/A$name.EXE" README.TXT DOC && zip -qr "$dir/a$name.zip" README.TXT DOC)
  done
  touch "$dir.complete"
}

# "user+system wall" seconds of one run, from bash's own clock of the
# child (getrusage: microseconds, shown to the millisecond).
cpu_and_wall() {
  local TIMEFORMAT='%3U %3S %3R'
  { time "$@" >/dev/null 2>&1; } 2> "$work/time.txt" || true
  awk '{ printf "%.4f %.4f\n", $1 + $2, $3 }' "$work/time.txt"
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

make_archives
dir=$work/archives$count
cd "$dir"
mapfile -t exes < <(ls A*.EXE)
modes=("--list --jobs 1" "--list --json --jobs 1" "--list --json" "--test --jobs 1")
runs=()
for mode in "${modes[@]}"; do
  runs+=("zuv $mode")
  [ -n "$baseline" ] && runs+=("base: zuv $mode")
done
runs+=("unzip -Z1")
declare -A cpu wall
for ((round = 0; round < rounds; round++)); do
  for run in "${runs[@]}"; do
    case $run in
      "unzip -Z1") result=$(cpu_and_wall unzip -Z1 "$dir/a*.zip") ;;
      "base: "*) result=$(cpu_and_wall "$baseline" ${run#base: zuv } "${exes[@]}") ;;
      *) result=$(cpu_and_wall "$zuv" ${run#zuv } "${exes[@]}") ;;
    esac
    cpu[$run]+="${result% *} "
    wall[$run]+="${result#* } "
  done
done
u_cpu=$(echo "${cpu["unzip -Z1"]}" | median)
printf "%d archives, %d rounds, medians\n" "$count" "$rounds"
printf "%-34s %10s %10s %12s %12s %10s\n" run cpu_s wall_s cpu_us/arch wall_us/arch cpu_ratio
for run in "${runs[@]}"; do
  c=$(echo "${cpu[$run]}" | median)
  w=$(echo "${wall[$run]}" | median)
  awk -v r="$run" -v c="$c" -v w="$w" -v n="$count" -v u="$u_cpu" 'BEGIN {
    printf "%-34s %10.3f %10.3f %12.1f %12.1f %10.2f\n", r, c, w, c / n * 1e6, w / n * 1e6, c / u }'
done
echo "(cpu_ratio: the run's CPU time over unzip -Z1's; unzip lists names only, zuv every field)"

# One larger archive: listing and testing by zuv and by zedevu.
if [ ! -f "$large" ]; then
  large=$work/sources.bin
  if [ ! -f "$large" ]; then
    while [ "$(stat -c %s "$large" 2>/dev/null || echo 0)" -lt $((32 << 20)) ]; do
      find "$source_dir/src" "$source_dir/pack" "$source_dir/tests" -name '*.cpp' -exec cat {} + >> "$large"
    done
  fi
fi
big=$work/LARGE.EXE
if [ ! "$big" -nt "$large" ]; then
  mkdir -p "$work/large" && cp "$large" "$work/large/DATA.BIN"
  (cd "$work/large" && "$zuv" "$big" DATA.BIN)
fi
echo
printf "%s (%d bytes) as %s, %d rounds, medians\n" "$large" "$(stat -c %s "$large")" "$big" "$rounds"
printf "%-14s %10s %10s %10s\n" run cpu_s wall_s ratio
for pair in "list:-l" "test:-t"; do
  mode=${pair%%:*} letter=${pair#*:}
  z_cpu="" z_wall="" d_cpu="" d_wall=""
  for ((round = 0; round < rounds; round++)); do
    r=$(cpu_and_wall "$zuv" "--$mode" "$big"); z_cpu+="${r% *} "; z_wall+="${r#* } "
    r=$(cpu_and_wall "$zedevu" "$big" "$letter"); d_cpu+="${r% *} "; d_wall+="${r#* } "
  done
  zc=$(echo "$z_cpu" | median) zw=$(echo "$z_wall" | median)
  dc=$(echo "$d_cpu" | median) dw=$(echo "$d_wall" | median)
  awk -v m="$mode" -v l="$letter" -v zc="$zc" -v zw="$zw" -v dc="$dc" -v dw="$dw" 'BEGIN {
    printf "%-14s %10.3f %10.3f %10.2f\n", "zuv --" m, zc, zw, (dw > 0 ? zw / dw : 0)
    printf "%-14s %10.3f %10.3f %10s\n", "zedevu " l, dc, dw, "1.00" }'
done
echo "(ratio: wall time over zedevu's in the same rounds)"
