#!/bin/sh
# No call goes round in a circle among the module's objects: an object that
# uses a symbol another one defines depends on it, and this fails, naming
# the objects, on any set of them that depend on each other round a circle.
# An include check cannot see this (a call needs only a declaration), so
# it looks at what the compiled objects define and use.
#
#   tests/call_circles.sh NM LIBRARY...
set -eu
nm_tool=$1
shift
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
for library in "$@"; do
    # "object: TYPE SYMBOL" for every defined and undefined symbol.
    "$nm_tool" -A "$library" 2>/dev/null | sed -n 's/^[^:]*:\([^:]*\):[0-9a-f ]* \([A-Za-z]\) \(.*\)$/\1 \2 \3/p'
done > "$listing"
awk '
    $2 == "U" { used[$1] = used[$1] " " $3; next }
    $2 ~ /[TDBRVW]/ { definer[$3] = $1; objects[$1] = 1 }
    END {
        for (object in used) {
            n = split(used[object], symbols, " ")
            for (i = 1; i <= n; i++) {
                other = definer[symbols[i]]
                if (other != "" && other != object) edge[object, other] = 1
            }
        }
        # Every object that reaches itself again lies on a circle.
        for (a in objects) for (b in objects) reach[a, b] = ((a, b) in edge)
        for (k in objects) for (a in objects) if (reach[a, k]) for (b in objects) if (reach[k, b]) reach[a, b] = 1
        circles = 0
        for (a in objects) if (reach[a, a]) {
            line = a ":"
            for (b in objects) if (b != a && reach[a, b] && reach[b, a]) line = line " " b
            print "on a circle: " line
            circles++
        }
        if (circles) { print circles " object(s) on call circles"; exit 1 }
        print "no call circles"
    }' "$listing"
