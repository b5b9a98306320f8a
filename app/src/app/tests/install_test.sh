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
    local root="$1" prefix="$2" manifest="$3"
    local data="$root$prefix/share"
    [ -x "$root$prefix/bin/Kestrel_Label_Gen_V2.0" ] || fail "no program in $root$prefix/bin"
    local entry="$data/applications/Kestrel_Label_Gen.desktop"
    [ -f "$entry" ] || fail "no menu entry"
    # %f: the file a file manager opens with the program comes as its one argument.
    grep -qx "Exec=$prefix/bin/Kestrel_Label_Gen_V2.0 %f" "$entry" || fail "Exec does not name the installed program with %f: $(grep Exec "$entry")"
    grep -qx "TryExec=$prefix/bin/Kestrel_Label_Gen_V2.0" "$entry" || fail "TryExec does not name the installed program"
    grep -qx "Icon=kestrel-label-gen" "$entry" || fail "no icon name"
    grep -q "2.0.0" "$entry" || fail "no version in the menu entry"
    local types
    types="$(sed -n 's/^MimeType=//p' "$entry")"
    for type in application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
                application/vnd.ms-excel.sheet.macroEnabled.12 application/x-kestrel-label-file; do
        tr ';' '\n' <<<"$types" | grep -qx "$type" || fail "the menu entry does not offer the program for $type: $types"
    done
    desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 || fail "menu entry does not validate: $(cat "$work/desktop.log")"
    [ -s "$work/desktop.log" ] && fail "menu entry validates with remarks: $(cat "$work/desktop.log")"
    # The component id is a reverse domain name; no errors and no warnings.
    local metainfo="$data/metainfo/com.oberlund.Kestrel_Label_Gen.metainfo.xml"
    grep -q '<id>com.oberlund.Kestrel_Label_Gen</id>' "$metainfo" || fail "the component id is not com.oberlund.Kestrel_Label_Gen"
    grep -q '<release version="2.0.0"' "$metainfo" || fail "no release 2.0.0 in the AppStream data"
    grep -q '<launchable type="desktop-id">Kestrel_Label_Gen.desktop</launchable>' "$metainfo" || fail "the AppStream data does not name the menu entry"
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || fail "AppStream data does not validate: $(cat "$work/appstream.log")"
    if grep -qE '^[EW]:' "$work/appstream.log"; then fail "AppStream data has errors or warnings: $(cat "$work/appstream.log")"; fi
    # The label file's type: *.jsn, in all four languages.
    local mime="$data/mime/packages/com.oberlund.Kestrel_Label_Gen.xml"
    xmllint --noout "$mime" || fail "the MIME definition is not well-formed"
    grep -q '<mime-type type="application/x-kestrel-label-file">' "$mime" || fail "no label file type"
    grep -q '<glob pattern="\*.jsn"/>' "$mime" || fail "the label file type does not match *.jsn"
    for lang in ko zh_CN vi; do grep -q "xml:lang=\"$lang\"" "$mime" || fail "no $lang comment for the label file type"; done
    for size in 16 24 32 36 48 64 72 96 128 256; do
        local icon="$data/icons/hicolor/${size}x${size}/apps/kestrel-label-gen.png"
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon is not ${size}x${size}"
    done
    [ -f "$data/icons/hicolor/scalable/apps/kestrel-label-gen.svg" ] || fail "no scalable icon"
    # The manifest lists every file this install put there (it is what the README says to remove),
    # apart from the desktop's shared caches that the MIME and desktop databases rebuild.
    # Like CMake's own entries, the manifest names the files without the staging root.
    find "$root$prefix" -type f | sed "s|^$root||" |
        grep -vE '/share/mime/[^p][^/]*(/|$)|/share/mime/[^/]*$|/share/applications/mimeinfo.cache$' |
        sort >"$work/installed.txt"
    sort "$manifest" >"$work/manifest.txt"
    diff "$work/installed.txt" "$work/manifest.txt" >"$work/manifest.diff" ||
        fail "install_manifest.txt does not list exactly the installed files: $(cat "$work/manifest.diff")"
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "$(cat "$work/install.log")"
check_install "" "$work/prefix" "$build/install_manifest.txt"
# Where the tool is there, the MIME database of the prefix knows the label file.
if command -v update-mime-database >/dev/null; then
    grep -qx 'application/x-kestrel-label-file:\*.jsn' <(cut -d: -f2- "$work/prefix/share/mime/globs2") ||
        fail "the MIME database was not updated"
fi
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/kestrel >"$work/install.log" || fail "$(cat "$work/install.log")"
check_install "$work/stage" /opt/kestrel "$build/install_manifest.txt"
[ -e "$work/stage/opt/kestrel/share/mime/mime.cache" ] && fail "the MIME database was updated inside a staging root"
# Stripped, as the README shows it: the program loses its debug sections.
cmake --install "$build" --prefix "$work/stripped" --strip >"$work/install.log" || fail "$(cat "$work/install.log")"
unstripped="$(stat -c %s "$work/prefix/bin/Kestrel_Label_Gen_V2.0")"
stripped="$(stat -c %s "$work/stripped/bin/Kestrel_Label_Gen_V2.0")"
echo "program: $unstripped bytes, stripped $stripped bytes"
[ "$stripped" -lt "$unstripped" ] || fail "--strip did not make the program smaller"
echo PASS
