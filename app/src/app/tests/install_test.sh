#!/usr/bin/env bash
# The install step: the program, a valid menu entry that names it where it was installed, the
# icons at their sizes and the AppStream data with the version.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check_install() {
    local root="$1" prefix="$2"
    local data="$root$prefix/share"
    [ -x "$root$prefix/bin/Kestrel_Label_Gen_V2.0" ] || fail "no program in $root$prefix/bin"
    local entry="$data/applications/Kestrel_Label_Gen.desktop"
    [ -f "$entry" ] || fail "no menu entry"
    grep -qx "Exec=$prefix/bin/Kestrel_Label_Gen_V2.0" "$entry" || fail "Exec does not name the installed program: $(grep Exec "$entry")"
    grep -qx "Icon=kestrel-label-gen" "$entry" || fail "no icon name"
    grep -q "2.0.0" "$entry" || fail "no version in the menu entry"
    desktop-file-validate "$entry" || fail "menu entry does not validate"
    local metainfo="$data/metainfo/Kestrel_Label_Gen.metainfo.xml"
    grep -q '<release version="2.0.0"' "$metainfo" || fail "no release 2.0.0 in the AppStream data"
    # Errors fail; the one warning left is that the component id (the application id) is not a
    # reverse domain name, which the application id is fixed not to be.
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || true
    if grep -q '^E:' "$work/appstream.log"; then fail "AppStream data does not validate: $(cat "$work/appstream.log")"; fi
    for size in 16 24 32 36 48 64 72 96 128 256; do
        local icon="$data/icons/hicolor/${size}x${size}/apps/kestrel-label-gen.png"
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon is not ${size}x${size}"
    done
    [ -f "$data/icons/hicolor/scalable/apps/kestrel-label-gen.svg" ] || fail "no scalable icon"
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "$(cat "$work/install.log")"
check_install "" "$work/prefix"
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/kestrel >"$work/install.log" || fail "$(cat "$work/install.log")"
check_install "$work/stage" /opt/kestrel
echo PASS
