#!/usr/bin/env bash
# The envelope pass of the DOS stub under DOSBox: a sealed self-extracting
# file tested with and without the verification (-t against -t -s), for
# each stub given, in alternating rounds. DOSBox runs at a fixed cycle
# rate, so its time follows the count of emulated instructions; the
# difference of the two runs is the verification's own time.
#   bench/dos_envelope.sh ZUV STUB [STUB...]   (ROUNDS=3 KIB=1024 CYCLES=100000 METHOD=1)
# Each STUB is a ZEDEVU.EXE (for example an older build next to the
# current one). Prints, per stub, the median seconds of each run, the
# verification's seconds and its rate, and the ratio to the first stub.
set -euo pipefail
. "$(dirname "$0")/help.sh"
zuv=$(realpath "${1:?usage: dos_envelope.sh ZUV STUB [STUB...]}")
shift
[ $# -ge 1 ] || { echo "usage: dos_envelope.sh ZUV STUB [STUB...]" >&2; exit 2; }
rounds=${ROUNDS:-3}
kib=${KIB:-1024}
cycles=${CYCLES:-100000}
work=${TMPDIR:-/tmp}/zedevu-dos-envelope
rm -rf "$work" && mkdir -p "$work/in"
trap 'rm -rf "$work"' EXIT

# Compressible text, so that testing the members costs little next to the
# digest, which reads every byte of the file.
head -c $((kib * 1024)) < <(seq 1 1000000) > "$work/in/DATA.TXT"
stubs=()
for i in $(seq 1 $#); do
  stub=$(realpath "${!i}")
  stubs+=("$stub")
  mkdir -p "$work/s$i"
  (cd "$work/in" && "$zuv" --method "${METHOD:-1}" --stub "$stub" --seal "bench" "$work/s$i/SEALED.EXE" DATA.TXT >/dev/null)
done
printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=fixed %s\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n[autoexec]\n' \
  "$cycles" > "$work/dosbox.conf"

# Seconds of one DOSBox run of the stub in directory $1 with switches $2.
run_one() {
  local t0 t1
  t0=$EPOCHREALTIME
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 dosbox -conf "$work/dosbox.conf" \
    -c "mount c \"$1\"" -c c: -c "SEALED.EXE $2 >OUT.TXT" -c exit >/dev/null 2>&1
  t1=$EPOCHREALTIME
  grep -q "Kontroluji" "$1/OUT.TXT" || {
    echo "dos_envelope: the run in $1 failed:" >&2; cat "$1/OUT.TXT" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for round in $(seq 1 "$rounds"); do
  for i in $(seq 1 ${#stubs[@]}); do
    run_one "$work/s$i" "-t -y" >> "$work/verify.$i"
    run_one "$work/s$i" "-t -y -s" >> "$work/skip.$i"
  done
done

printf 'sealed file of %d KiB, DOSBox at %s cycles, %d rounds (medians)\n' "$kib" "$cycles" "$rounds"
first=
for i in $(seq 1 ${#stubs[@]}); do
  v=$(median < "$work/verify.$i")
  s=$(median < "$work/skip.$i")
  d=$(awk -v v="$v" -v s="$s" 'BEGIN { printf "%.3f", v - s }')
  [ -n "$first" ] || first=$d
  awk -v n="${stubs[$((i - 1))]}" -v v="$v" -v s="$s" -v d="$d" -v f="$first" -v k="$kib" 'BEGIN {
    printf "%s\n  -t %.2f s, -t -s %.2f s, verification %.2f s (%.0f KiB/s), x%.2f of the first stub'"'"'s time\n",
      n, v, s, d, (d > 0 ? k / d : 0), (f > 0 ? d / f : 0) }'
done
