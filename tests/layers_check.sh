#!/bin/sh
# The module's files form layers, one or more folders each, so that a
# file's folder tells its layer: each file may include only the headers of
# its own layer or of one below it. Fails, naming the file and the include,
# on any include of a higher layer or of a header the table does not place,
# and on a file in a folder of no layer. (Calls are checked apart, by
# tests/call_circles.sh: a call needs only a declaration.)
#
#   tests/layers_check.sh [SOURCE_DIR]
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root/src"

# Each folder and its layer, lowest first: the longest folder that holds a
# path decides. The generated headers and the platform's limits, which the
# build finds by name, are of the base.
table='
base/ 0
format/ 0
platform/ 0
platform_limits.h 0
envelope_constants.h 0
project_version.h 0
report/ 1
archive/ 2
envelope/ 2
decode/ 3
output/ 4
progress/ 4
reader/ 4
select/ 5
control/ 6
platform/posix/entry/ 6
platform/dos/entry/ 6
'
names='base: platform, format, run records, CRC-32|reporting and console|container and envelope|decoding|member output, progress and data sink; the reading interface|selection and listing|driver and command line'

layer_of() {
    printf '%s\n' "$table" | awk -v path="$1" '
        NF == 2 && index(path, $1) == 1 && length($1) > best { best = length($1); layer = $2 }
        END { if (best) print layer; else print "?" }'
}

failures=0
for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    own=$(layer_of "$file")
    if [ "$own" = "?" ]; then
        echo "$file: sits in a folder that no layer holds"
        failures=$((failures + 1))
        continue
    fi
    for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        # The DOS runtime and the POSIX layer include their own pieces by
        # paths relative to the folder they sit in.
        case $file in platform/*) [ -e "$(dirname "$file")/$header" ] && continue ;; esac
        theirs=$(layer_of "$header")
        if [ "$theirs" = "?" ]; then
            echo "$file: includes $header, which no layer holds"
            failures=$((failures + 1))
        elif [ "$theirs" -gt "$own" ]; then
            echo "$file (layer $own, $(echo "$names" | cut -d'|' -f$((own + 1)))) includes $header (layer $theirs, $(echo "$names" | cut -d'|' -f$((theirs + 1))))"
            failures=$((failures + 1))
        fi
    done
done
if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) against the layers"
    exit 1
fi
echo "layers hold"
