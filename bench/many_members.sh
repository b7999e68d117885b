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

printf "%8s %10s %10s %8s %12s %12s %10s %10s" members zedevu_s unzip_s ratio zedevu_us/m unzip_us/m calls/m unzip_c/m
[ -z "$baseline" ] || printf " %12s %10s" base_us/m base_c/m
echo
for n in "${counts[@]}"; do
  files=$work/files$n
  archive=$work/MANY$n.EXE
  zip=$work/many$n.zip
  if [ ! -f "$archive" ]; then
    rm -rf "$files" && mkdir -p "$files"
    (cd "$files" && for ((i = 1; i <= n; i++)); do printf 'member %d of %d\n' "$i" "$n" > "$(printf 'F%05d.TXT' "$i")"; done)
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
