# Sourced by the benchmark scripts: with -h or --help as the first
# argument, prints the script's opening comment (its usage) and exits.
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  sed -n '2,/^[^#]/{/^#/!d;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi
