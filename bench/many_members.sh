#!/usr/bin/env bash
# Many small members: extracting archives of N small members in nested
# directories (ten files to a directory, ten directories to a group) with
# the native extractor and with unzip, the same tree in both (zuv and
# zip -r from one directory), on tmpfs, in alternating rounds of the same
# run. Three cases for each count: into a fresh directory named by an
# absolute path (unzip -d), over the tree a run there left (unzip -o -d,
# zedevu -y), and into a fresh current directory. Each row shows the
# medians, the speed ratio (unzip's time over zedevu's: above 1 is
# faster), the time per member, and the system calls per member that
# strace -c -f counts for each.
#   bench/many_members.sh [BUILD_DIR] [ROUNDS] [COUNT...]
# Defaults: build, 5 rounds, 1000 4000 10000 16000 members. The system
# calls are counted up to STRACE_MAX members (default 10000; strace slows a
# run many times). Peers that are missing (unzip, zip, strace) are
# installed with apt-get, for the benchmark only. BASELINE=PATH names
# another zedevu (an older build, say) that runs in the same rounds: its
# time and system calls per member and its own speed ratio against unzip
# are shown beside.
# A second table packs flat directories of the same counts: zuv --jobs 1 on their directory
# against zip -r, alternating rounds, with zuv's peak memory and how much
# it grows per member over the smallest count (the members' names take
# 10 bytes stored and about 20 as paths); BASELINE_ZUV=PATH runs another
# zuv in the same rounds. ONLY=pack leaves the extraction table out,
# ONLY=extract the packing one.
set -euo pipefail
. "$(dirname "$0")/help.sh"
build=$(realpath "${1:-build}")
rounds=${2:-5}
shift 2 2>/dev/null || shift $#
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 4000 10000 16000)
zedevu=$build/zedevu
zuv=$build/zuv

need=()
command -v unzip >/dev/null || need+=(unzip)
command -v zip >/dev/null || need+=(zip)
command -v strace >/dev/null || need+=(strace)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

work=${TMPDIR:-/tmp}/zedevu-many-members
# Its own output directory, so that runs beside each other do not meet.
out=/dev/shm/zedevu-many-members-out.$$
mkdir -p "$work"
# A directory of the target's name in upper case (as the extractor makes
# one that is missing) would be found first: none may be left from before.
rm -rf "${out^^}"
trap 'rm -rf "$out"' EXIT

seconds_of() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
baseline=${BASELINE:-}

# N small text files in $work/filesN, made once and kept (for packing).
make_files() {
  local n=$1 dir=$work/files$1
  [ -f "$dir.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && for ((i = 1; i <= n; i++)); do printf 'member %d of %d\n' "$i" "$n" > "$(printf 'F%05d.TXT' "$i")"; done)
  touch "$dir.complete"
}

# The same N files in a tree $work/treeN: G000\D0\F00001.TXT and so on,
# ten files to a directory and ten directories to a group.
make_tree() {
  local n=$1 dir=$work/tree$1
  [ -f "$dir.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && for ((i = 0; i < n; i++)); do
    local sub=$(printf 'G%03d/D%d' $((i / 100)) $((i / 10 % 10)))
    [ $((i % 10)) -ne 0 ] || mkdir -p "$sub"
    printf 'member %d of %d\n' "$((i + 1))" "$n" > "$sub/$(printf 'F%05d.TXT' "$((i + 1))")"
  done)
  touch "$dir.complete"
}

# One run of each program in a case: fresh (an empty directory by its
# absolute path), over (the tree a run there left) and cwd (an empty
# current directory). $out is the directory.
prepare() {  # case
  case $1 in
    over) [ -d "$out/G000" ] || { rm -rf "$out" && mkdir -p "$out" && unzip -q "$zip" -d "$out"; } ;;
    *) rm -rf "$out" && mkdir -p "$out" ;;
  esac
}
# The command line of each program in a case, run from the directory
# that where_to names.
zedevu_args() {  # case program
  case $1 in
    cwd) echo "$2 $archive -x -y -i" ;;
    *) echo "$2 $archive -x -y -i $out/" ;;
  esac
}
unzip_args() {  # case
  case $1 in
    cwd) echo "unzip -oq $zip" ;;
    over) echo "unzip -oq $zip -d $out" ;;
    *) echo "unzip -q $zip -d $out" ;;
  esac
}
# The other cases run from a directory of their own that nothing changes,
# as a user's would be (the extractor looks for its display program there).
here=$work/here
[ -d "$here" ] || { mkdir -p "$here" && sleep 2; }
where_to() { if [ "$1" = cwd ]; then echo "$out"; else echo "$here"; fi; }
run_in() {  # case command...
  local mode=$1
  shift
  (cd "$(where_to "$mode")" && "$@")
}
# System calls of one run, from strace -c's total line.
syscalls_of() {  # case command...
  local mode=$1
  shift
  prepare "$mode"
  run_in "$mode" strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  awk '/total/ { print $4 }' "$work/strace.txt"
}

if [ "${ONLY:-}" != pack ]; then
printf "%8s %6s %10s %10s %7s %12s %12s %10s %10s" members case zedevu_s unzip_s speed zedevu_us/m unzip_us/m calls/m unzip_c/m
[ -z "$baseline" ] || printf " %12s %10s %10s" base_us/m base_c/m base_speed
echo
for n in "${counts[@]}"; do
  archive=$work/TREE$n.EXE
  zip=$work/tree$n.zip
  if [ ! -f "$archive" ] || [ ! -f "$zip" ]; then
    make_tree "$n"
    rm -f "$archive" "$zip"
    (cd "$work/tree$n" && "$zuv" "$archive" G* >/dev/null && zip -qr "$zip" G*)
  fi
  for mode in fresh over cwd; do
    z_times="" u_times="" b_times=""
    for ((round = 0; round < rounds; round++)); do
      prepare "$mode"; z_times+="$(seconds_of run_in "$mode" $(zedevu_args "$mode" "$zedevu")) "
      prepare "$mode"; u_times+="$(seconds_of run_in "$mode" $(unzip_args "$mode")) "
      if [ -n "$baseline" ]; then prepare "$mode"; b_times+="$(seconds_of run_in "$mode" $(zedevu_args "$mode" "$baseline")) "; fi
    done
    z=$(echo "$z_times" | median)
    u=$(echo "$u_times" | median)
    zc=0 uc=0 b=0 bc=0
    if [ "$n" -le "${STRACE_MAX:-10000}" ]; then
      zc=$(syscalls_of "$mode" $(zedevu_args "$mode" "$zedevu"))
      uc=$(syscalls_of "$mode" $(unzip_args "$mode"))
      [ -z "$baseline" ] || bc=$(syscalls_of "$mode" $(zedevu_args "$mode" "$baseline"))
    fi
    [ -z "$baseline" ] || b=$(echo "$b_times" | median)
    awk -v n="$n" -v mode="$mode" -v z="$z" -v u="$u" -v zc="$zc" -v uc="$uc" -v b="$b" -v bc="$bc" \
        -v with_base="${baseline:+1}" 'BEGIN {
      printf "%8d %6s %10.3f %10.3f %7.2f %12.1f %12.1f %10.1f %10.1f", n, mode, z, u, u / z, z / n * 1e6, u / n * 1e6, zc / n, uc / n
      if (with_base) printf " %12.1f %10.1f %10.2f", b / n * 1e6, bc / n, u / b
      printf "\n" }'
  done
done
echo "(speed: unzip's time over zedevu's, above 1 faster; calls/m: system calls per member, strace -c -f; 0: not counted)"
fi
[ "${ONLY:-}" != extract ] || exit 0

# Packing the same files: one directory each, as a user packs a tree.
pack_peak() {  # "seconds peak_kib" of one run in the directory $files
  local t0=$EPOCHREALTIME
  if ! (cd "$files" && /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1); then
    echo "many_members: $* failed in $files" >&2
    exit 1
  fi
  echo "$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }') $(tail -1 "$work/peak.txt")"
}
[ -x /usr/bin/time ] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null; }
base_zuv=${BASELINE_ZUV:-}
echo
printf "%8s %10s %10s %8s %12s %12s" members zuv_pack_s zip_r_s speed zuv_peak_KiB grows_B/m
[ -z "$base_zuv" ] || printf " %10s %12s %12s" base_s base_peak_KiB base_B/m
echo
first_n="" first_peak="" first_base_peak=""
for n in "${counts[@]}"; do
  make_files "$n"
  files=$work/files$n
  z_times="" u_times="" b_times="" z_peak=0 b_peak=0
  for ((round = 0; round < rounds; round++)); do
    read -r s k <<<"$(pack_peak "$zuv" --jobs 1 --archive-only "$work/pack.zuv" .)"; z_times+="$s "; z_peak=$k
    rm -f "$work/pack.zip"
    read -r s k <<<"$(pack_peak zip -q -r "$work/pack.zip" .)"; u_times+="$s "
    if [ -n "$base_zuv" ]; then
      read -r s k <<<"$(pack_peak "$base_zuv" --jobs 1 --archive-only "$work/pack.zuv" .)"; b_times+="$s "; b_peak=$k
    fi
  done
  rm -f "$work/pack.zuv" "$work/pack.zip"
  z=$(echo "$z_times" | median) u=$(echo "$u_times" | median) b=0
  [ -z "$base_zuv" ] || b=$(echo "$b_times" | median)
  [ -n "$first_n" ] || { first_n=$n first_peak=$z_peak first_base_peak=$b_peak; }
  awk -v n="$n" -v z="$z" -v u="$u" -v zp="$z_peak" -v n0="$first_n" -v zp0="$first_peak" -v b="$b" -v bp="$b_peak" \
      -v bp0="$first_base_peak" -v with_base="${base_zuv:+1}" 'BEGIN {
    grow = n > n0 ? (zp - zp0) * 1024 / (n - n0) : 0
    printf "%8d %10.3f %10.3f %8.2f %12d %12.0f", n, z, u, u / z, zp, grow
    if (with_base) printf " %10.3f %12d %12.0f", b, bp, (n > n0 ? (bp - bp0) * 1024 / (n - n0) : 0)
    printf "\n" }'
done
echo "(speed: zip -r's time over zuv's, above 1 faster; grows_B/m: peak bytes per member over the first count)"
