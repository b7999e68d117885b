#!/usr/bin/env bash
# Many small members: extracting archives of N members into an empty
# directory (on tmpfs) with the native extractor and with unzip, the same
# files in both, alternating rounds; the time per member shows whether the
# cost grows linearly, and strace -c counts the system calls per member.
#   bench/many_members.sh [BUILD_DIR] [ROUNDS] [COUNT...]
# Defaults: build, 3 rounds, 1000 4000 8000 10000 16000 members. The system
# calls are counted up to STRACE_MAX members (default 4000; strace slows a
# run many times). Peers that are missing (unzip, zip, strace) are
# installed with apt-get, for the benchmark only. BASELINE=PATH names
# another zedevu (an older build, say) that runs in the same rounds: its
# time and system calls per member are shown beside.
# A second table packs the same files: zuv --jobs 1 on their directory
# against zip -r, alternating rounds, with zuv's peak memory and how much
# it grows per member over the smallest count (the members' names take
# 10 bytes stored and about 20 as paths); BASELINE_ZUV=PATH runs another
# zuv in the same rounds. ONLY=pack leaves the extraction table out.
set -euo pipefail
. "$(dirname "$0")/help.sh"
build=$(realpath "${1:-build}")
rounds=${2:-3}
shift 2 2>/dev/null || shift $#
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 4000 8000 10000 16000)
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
out=/dev/shm/zedevu-many-members-out
mkdir -p "$work"
trap 'rm -rf "$out"' EXIT

seconds_of() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
fresh_out() { rm -rf "$out" && mkdir -p "$out"; }
zedevu_run() { (cd "$out" && "$zedevu" "$archive" -y -i); }
baseline=${BASELINE:-}
baseline_run() { (cd "$out" && "$baseline" "$archive" -y -i); }
unzip_run() { unzip -oq "$zip" -d "$out"; }
# System calls of one run, from strace -c's total line.
syscalls_of() {
  (cd "$out" && strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1) || true
  awk '/total/ { print $4 }' "$work/strace.txt"
}

# N small text files in $work/filesN, made once and kept.
make_files() {
  local n=$1 dir=$work/files$1
  [ -f "$dir.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && for ((i = 1; i <= n; i++)); do printf 'member %d of %d\n' "$i" "$n" > "$(printf 'F%05d.TXT' "$i")"; done)
  touch "$dir.complete"
}

if [ "${ONLY:-}" != pack ]; then
printf "%8s %10s %10s %8s %12s %12s %10s %10s" members zedevu_s unzip_s ratio zedevu_us/m unzip_us/m calls/m unzip_c/m
[ -z "$baseline" ] || printf " %12s %10s" base_us/m base_c/m
echo
for n in "${counts[@]}"; do
  files=$work/files$n
  archive=$work/MANY$n.EXE
  zip=$work/many$n.zip
  if [ ! -f "$archive" ]; then
    make_files "$n"
    (cd "$files" && "$zuv" "$archive" F*.TXT >/dev/null && zip -q "$zip" F*.TXT)
  fi
  z_times="" u_times="" b_times=""
  for ((round = 0; round < rounds; round++)); do
    fresh_out; z_times+="$(seconds_of zedevu_run) "
    fresh_out; u_times+="$(seconds_of unzip_run) "
    if [ -n "$baseline" ]; then fresh_out; b_times+="$(seconds_of baseline_run) "; fi
  done
  z=$(echo "$z_times" | median)
  u=$(echo "$u_times" | median)
  zc=0 uc=0 b=0 bc=0
  if [ "$n" -le "${STRACE_MAX:-4000}" ]; then
    fresh_out; zc=$(syscalls_of "$zedevu" "$archive" -y -i)
    fresh_out; uc=$(syscalls_of unzip -oq "$zip" -d "$out")
    if [ -n "$baseline" ]; then fresh_out; bc=$(syscalls_of "$baseline" "$archive" -y -i); fi
  fi
  [ -z "$baseline" ] || b=$(echo "$b_times" | median)
  awk -v n="$n" -v z="$z" -v u="$u" -v zc="$zc" -v uc="$uc" -v b="$b" -v bc="$bc" -v with_base="${baseline:+1}" 'BEGIN {
    printf "%8d %10.3f %10.3f %8.2f %12.1f %12.1f %10.1f %10.1f", n, z, u, z / u, z / n * 1e6, u / n * 1e6, zc / n, uc / n
    if (with_base) printf " %12.1f %10.1f", b / n * 1e6, bc / n
    printf "\n" }'
done
echo "(ratio: zedevu's time over unzip's; calls/m: system calls per member, strace -c; 0: not counted)"
fi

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
