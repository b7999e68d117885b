#!/usr/bin/env bash
# Whole-process comparison: the native extractor testing and extracting a
# self-extracting file against libdeflate-gunzip, pigz -p1 and unzip on the
# same content, each file in alternating rounds (every contender once per
# round, in turn), with /usr/bin/time for the time and the peak memory.
#   bench/whole_process.sh CORPUS_DIR [BUILD_DIR] [ROUNDS]
# CORPUS_DIR holds the files (the reference corpus: text16.bin bin16.bin
# incomp16.bin mix64.bin, or any files); BUILD_DIR the built zedevu and zuv
# (default: build). Extraction goes to a directory on tmpfs (/dev/shm).
# Prints, per file, each contender's median seconds and peak KiB, and the
# ratios the closing figures are made of (above 1: zedevu is faster).
# Peers that are missing are installed with apt-get, for the benchmark only.
set -euo pipefail
. "$(dirname "$0")/help.sh"
corpus=$(realpath "${1:?usage: whole_process.sh CORPUS_DIR [BUILD_DIR] [ROUNDS]}")
build=$(realpath "${2:-build}")
rounds=${3:-5}
zedevu=$build/zedevu
zuv=$build/zuv

need=()
command -v libdeflate-gunzip >/dev/null || need+=(libdeflate-tools)
command -v pigz >/dev/null || need+=(pigz)
command -v unzip >/dev/null || need+=(unzip)
command -v zip >/dev/null || need+=(zip)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

work=${TMPDIR:-/tmp}/zedevu-whole-process
out=/dev/shm/zedevu-whole-process-out
mkdir -p "$work" "$out"
trap 'rm -rf "$out"' EXIT

# One run of a contender: "seconds peak_kib" on stdout. The time is the
# wall clock around /usr/bin/time (which adds the same fork to everyone),
# the peak memory /usr/bin/time's; the contender's output is dropped.
run_one() {
  local c=$1 t0 t1 m=$work/peak.txt
  local time_it=(/usr/bin/time -f %M -o "$m")
  t0=$EPOCHREALTIME
  case $c in
    zedevu_t) (cd "$files" && "${time_it[@]}" "$zedevu" SETUP.EXE -t -i) ;;
    zedevu_t_sealed) (cd "$files" && "${time_it[@]}" "$zedevu" SEALED.EXE -t -i) ;;
    libdeflate_t) "${time_it[@]}" libdeflate-gunzip -t "$files/$member.gz" ;;
    pigz_t) "${time_it[@]}" pigz -p1 -t "$files/$member.gz" ;;
    unzip_t) "${time_it[@]}" unzip -tq "$files/$member.zip" ;;
    zedevu_x) (cd "$out" && "${time_it[@]}" "$zedevu" "$files/SETUP.EXE" -y -i) ;;
    libdeflate_x) "${time_it[@]}" libdeflate-gunzip -c "$files/$member.gz" > "$out/$member" ;;
    pigz_x) "${time_it[@]}" pigz -p1 -dc "$files/$member.gz" > "$out/$member" ;;
    unzip_x) "${time_it[@]}" unzip -oq "$files/$member.zip" -d "$out" ;;
  esac >/dev/null 2>&1
  t1=$EPOCHREALTIME
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }') $(tail -1 "$m")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for path in "$corpus"/*; do
  [ -f "$path" ] || continue
  name=$(basename "$path")
  base=${name%.*}
  member=$(echo "$base" | tr a-z A-Z | cut -c1-8).BIN
  files=$work/$base
  mkdir -p "$files"
  # The same content in each format, made once and kept.
  if [ ! -f "$files/SETUP.EXE" ]; then
    cp "$path" "$files/$member"
    (cd "$files" && "$zuv" --method 1 SETUP.EXE "$member" >/dev/null &&
      "$zuv" --method 1 --seal "whole_process" SEALED.EXE "$member" >/dev/null &&
      gzip -6 -c "$member" > "$member.gz" && zip -q -6 "$member.zip" "$member" && rm "$member")
  fi
  order=(zedevu_t libdeflate_t pigz_t unzip_t zedevu_t_sealed zedevu_x libdeflate_x pigz_x unzip_x)
  declare -A times=() peaks=()
  for ((round = 0; round < rounds; round++)); do
    for c in "${order[@]}"; do
      read -r seconds kib < <(run_one "$c")
      times[$c]+="$seconds "
      peaks[$c]=$kib
      rm -f "$out/$member"
    done
  done
  declare -A med=()
  echo "$name ($(stat -c %s "$path") bytes, $rounds rounds):"
  for c in "${order[@]}"; do
    med[$c]=$(echo "${times[$c]}" | tr ' ' '\n' | grep . | median)
    printf "  %-16s %8.4f s  peak %7d KiB\n" "$c" "${med[$c]}" "${peaks[$c]}"
  done
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }'; }
  echo "  speed of zedevu -t / libdeflate-gunzip -t:        $(ratio "${med[zedevu_t]}" "${med[libdeflate_t]}")"
  echo "  speed of zedevu -t / pigz -p1 -t:                 $(ratio "${med[zedevu_t]}" "${med[pigz_t]}")"
  echo "  speed of zedevu -t / unzip -t:                    $(ratio "${med[zedevu_t]}" "${med[unzip_t]}")"
  echo "  speed of extraction / libdeflate-gunzip -c > file: $(ratio "${med[zedevu_x]}" "${med[libdeflate_x]}")"
  echo "  speed of extraction / pigz -p1 -dc > file:        $(ratio "${med[zedevu_x]}" "${med[pigz_x]}")"
  echo "  speed of extraction / unzip:                      $(ratio "${med[zedevu_x]}" "${med[unzip_x]}")"
  echo "  time of sealed -t / unsealed -t:                  $(ratio "${med[zedevu_t]}" "${med[zedevu_t_sealed]}")"
  unset times peaks med
done
