#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the tree (what a commit of
# it would hold), checks it with lintian, installs it, runs the demo's round
# trip with the installed programs, and removes it again. Each check prints
# "package: ok NAME" or "package: FAILED NAME". Needs root (dpkg -i).
#   scripts/package_test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build-package
version=$(sed -n 's/^project(zedevu VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$work/zedevu_${version}_${arch}.deb

# check NAME COMMAND...: runs the command and reports it.
check() {
    local name=$1
    shift
    if "$@"; then echo "package: ok $name"; else echo "package: FAILED $name"; return 1; fi
}

build_package() {
    rm -rf "$work" && mkdir -p "$work/zedevu" &&
        git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/zedevu" &&
        (cd "$work/zedevu" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b \
            >"$work/dpkg-buildpackage.log" 2>&1) &&
        [ -f "$deb" ] || { tail -40 "$work/dpkg-buildpackage.log"; return 1; }
}

package_version_is_project_version() {
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] &&
        zcat /usr/share/man/man1/zedevu.1.gz | head -1 | grep -q "\"zedevu $version\"" &&
        zcat /usr/share/man/man1/zuv.1.gz | head -1 | grep -q "\"zedevu $version\""
}

lintian_has_no_errors() {
    lintian --fail-on error "$work/zedevu_${version}_${arch}.changes" 2>&1 | grep -v '^running with root'
    [ "${PIPESTATUS[0]}" = 0 ]
}

installed_files_are_there() {
    local path
    for path in /usr/bin/zedevu /usr/bin/zuv /usr/share/zedevu/ZEDEVU.EXE '/usr/share/zedevu/ZUV$DISP.EXE' \
        /usr/share/zedevu/zuv_disp /usr/lib/binfmt.d/zedevu.conf /usr/share/binfmts/zedevu \
        /usr/share/bash-completion/completions/zuv; do
        [ -e "$path" ] || { echo "missing: $path"; return 1; }
    done
    grep -q ':zedevu:M:28:ZDVU::/usr/bin/zedevu:' /usr/lib/binfmt.d/zedevu.conf
}

# Through binfmt-support, where that is installed.
binfmt_format_registered() {
    ! command -v update-binfmts >/dev/null ||
        update-binfmts --display zedevu | grep -q 'interpreter = /usr/bin/zedevu'
}

man_pages_render_without_warnings() {
    local page warnings
    for page in zedevu zuv; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$page.1: $warnings"; return 1; }
    done
}

removed_completely() {
    dpkg --purge zedevu >/dev/null && [ ! -e /usr/bin/zedevu ] && [ ! -e /usr/share/zedevu ] &&
        ! { command -v update-binfmts >/dev/null && update-binfmts --display zedevu 2>/dev/null | grep -q zedevu; }
}

check build build_package || exit 1
check lintian lintian_has_no_errors
check install dpkg -i "$deb"
check files installed_files_are_there
check version package_version_is_project_version
check binfmt binfmt_format_registered
check man-pages man_pages_render_without_warnings
check demo ./demo.sh --installed
check remove removed_completely
