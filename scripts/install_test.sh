#!/usr/bin/env bash
# Installs the project as a user gets it and tries the installed programs.
# Each check prints "install: ok NAME" or "install: FAILED NAME".
#   scripts/install_test.sh cmake BUILD_DIR
#       cmake --install into BUILD_DIR/install-root (prefix /usr): the files,
#       the man pages, the demo's round trip with the installed programs
#   scripts/install_test.sh deb
#       the Debian package, built from a clean copy of the tree (what a
#       commit of it would hold) in build-package: lintian, dpkg -i, the
#       same checks, binfmt-support's registration, dpkg --purge (needs root)
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: install_test.sh cmake BUILD_DIR | deb}
version=$(sed -n 's/^project(zedevu VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
root=

# check NAME COMMAND...: runs the command and reports it.
check() {
    local name=$1
    shift
    if "$@"; then echo "install: ok $name"; else echo "install: FAILED $name"; return 1; fi
}

installed_files_are_there() {
    local path
    for path in usr/bin/zedevu usr/bin/zuv usr/share/zedevu/ZEDEVU.EXE 'usr/share/zedevu/ZUV$DISP.EXE' \
        usr/share/zedevu/zuv_disp usr/lib/binfmt.d/zedevu.conf usr/share/binfmts/zedevu \
        usr/share/bash-completion/completions/zuv; do
        [ -e "$root/$path" ] || { echo "missing: /$path"; return 1; }
    done
    grep -qx ':zedevu:M:28:ZDVU::/usr/bin/zedevu:' "$root/usr/lib/binfmt.d/zedevu.conf" &&
        grep -qx 'interpreter /usr/bin/zedevu' "$root/usr/share/binfmts/zedevu"
}

# man_page PAGE: the installed page's text, compressed or not.
man_page() {
    local page=$root/usr/share/man/man1/$1.1
    if [ -f "$page.gz" ]; then zcat "$page.gz"; else cat "$page"; fi
}

man_pages_carry_the_version_and_render_without_warnings() {
    local page warnings
    for page in zedevu zuv; do
        man_page $page | head -1 | grep -q "\"zedevu $version\"" || { echo "$page.1: not version $version"; return 1; }
        warnings=$(man_page $page | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$page.1: $warnings"; return 1; }
    done
}

demo_with_the_installed_programs() {
    PATH=$root/usr/bin:$PATH ./demo.sh --installed
}

if [ "$mode" = cmake ]; then
    build=${2:?usage: install_test.sh cmake BUILD_DIR}
    root=$(realpath -m "$build/install-root")
    rm -rf "$root"
    cmake_install() { DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null; }
    check cmake-install cmake_install || exit 1
    check files installed_files_are_there
    check man-pages man_pages_carry_the_version_and_render_without_warnings
    check demo demo_with_the_installed_programs
    exit 0
fi

work=$PWD/build-package
deb=$work/zedevu_${version}_$(dpkg --print-architecture).deb

build_package() {
    rm -rf "$work" && mkdir -p "$work/zedevu" &&
        git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/zedevu" &&
        (cd "$work/zedevu" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b \
            >"$work/dpkg-buildpackage.log" 2>&1) &&
        [ -f "$deb" ] || { tail -40 "$work/dpkg-buildpackage.log"; return 1; }
    # The installed programs must not need their build tree.
    rm -rf "$work/zedevu"
}

lintian_has_no_errors() {
    lintian --fail-on error "${deb%.deb}.changes" 2>&1 | grep -v '^running with root'
    [ "${PIPESTATUS[0]}" = 0 ]
}

package_version_is_project_version() {
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
}

# Through binfmt-support, where that is installed.
binfmt_format_registered() {
    ! command -v update-binfmts >/dev/null ||
        update-binfmts --display zedevu | grep -q 'interpreter = /usr/bin/zedevu'
}

removed_completely() {
    dpkg --purge zedevu >/dev/null && [ ! -e /usr/bin/zedevu ] && [ ! -e /usr/share/zedevu ] &&
        ! { command -v update-binfmts >/dev/null && update-binfmts --display zedevu 2>/dev/null | grep -q zedevu; }
}

check build build_package || exit 1
check lintian lintian_has_no_errors
check version package_version_is_project_version
check dpkg-install dpkg -i "$deb" || exit 1
check files installed_files_are_there
check man-pages man_pages_carry_the_version_and_render_without_warnings
check binfmt binfmt_format_registered
check demo demo_with_the_installed_programs
check remove removed_completely
