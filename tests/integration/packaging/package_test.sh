#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package once, in a scratch folder, and checks it as a user and Debian's
# tools would: its control fields, its file list, lintian, and the programs run from a root
# it was unpacked into.
#   package_test.sh BUILD_DIR VERSION WITH_GUI(ON|OFF)
set -uo pipefail
build=$1 version=$2 gui=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "cpack -G DEB failed" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/wharvel_${version}_${arch}.deb
[[ -f $deb ]] || { ls "$scratch" >&2; echo "no $(basename "$deb")" >&2; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == wharvel ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), expected $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == net ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Homepage) == https://* ]] || fail "Homepage: $(field Homepage)"
[[ -n $(dpkg-deb -f "$deb" Description | sed -n 2p) ]] || fail "Description has no long part"
depends=$(field Depends)
# What dpkg-shlibdeps found in the binaries, and what Qt loads as plugins.
required=(libc6 libstdc++6 libmnl0)
[[ $gui == ON ]] && required+=(libqt6core6 libqt6widgets6 libqt6network6 libsodium23 qt6-qpa-plugins libqt6svg6)
depends_names=$(sed 's/, */\n/g' <<<"$depends" | awk '{ print $1 }')
for package in "${required[@]}"; do
    grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done
[[ $gui == ON && $(field Recommends) != *xdg-utils* ]] && fail "Recommends lacks xdg-utils"
[[ $gui == ON && $(field Recommends) != *qt6-translations-l10n* ]] && fail "Recommends lacks qt6-translations-l10n (Qt's own texts in the user's language)"

# File list: everything under /usr, owned by root, and what each part of the system looks for.
listing=$(dpkg-deb -c "$deb")
files=$(awk '{ print $6 }' <<<"$listing" | sed 's|^\./|/|')
expected=(
    /usr/bin/wharvel-cli
    /usr/share/man/man1/wharvel-cli.1.gz
    /usr/share/bash-completion/completions/wharvel-cli
    /usr/share/zsh/vendor-completions/_wharvel-cli
    /usr/share/fish/vendor_completions.d/wharvel-cli.fish
    /usr/share/doc/wharvel/copyright
    /usr/share/doc/wharvel/changelog.gz
    /usr/libexec/wharvel/wharvel-helper
    /usr/share/polkit-1/actions/org.wharvel.Wharvel.policy
)
[[ $gui == ON ]] && expected+=(
    /usr/bin/wharvel
    /usr/share/man/man1/wharvel.1.gz
    /usr/share/applications/org.wharvel.Wharvel.desktop
    /usr/share/metainfo/org.wharvel.Wharvel.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/org.wharvel.Wharvel.svg
)
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done
outside=$(grep -vE '^/(usr/?$|usr/)' <<<"$files" | grep -v '^/$')
[[ -z $outside ]] || fail "files outside /usr: $outside"
grep -q '^/usr/local' <<<"$files" && fail "files under /usr/local"
grep -qE '\.(a|h|hpp|cmake)$|_test$|/include/' <<<"$files" && fail "build or test files packaged: $(grep -E '\.(a|h|hpp|cmake)$|_test$|/include/' <<<"$files")"
owners=$(awk '$2 != "root/root"' <<<"$listing")
[[ -z $owners ]] || fail "entries not owned by root: $owners"

# Lintian: no error. Its warnings are printed for the record.
if command -v lintian >/dev/null; then
    report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)
    status=$?
    printf '%s\n' "$report" | grep -v 'running with root privileges' || true
    ((status == 0)) || fail "lintian reports errors"
else
    fail "lintian is not installed (scripts/setup.sh installs it)"
fi

# Unpacked into a scratch root, the programs run from there. wharvel-cli links no Qt; the
# window's --version must answer without a display.
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
out=$("$root/usr/bin/wharvel-cli" --version 2>&1)
[[ $out == "$version" ]] || fail "wharvel-cli --version printed '$out', expected '$version'"
readelf -d "$root/usr/bin/wharvel-cli" | grep -q 'NEEDED.*libQt' && fail "wharvel-cli links Qt"
"$root/usr/bin/wharvel-cli" list >/dev/null || fail "the unpacked wharvel-cli cannot list sockets"
# The polkit action names the helper where the package puts it, whatever the build's prefix.
policy=$root/usr/share/polkit-1/actions/org.wharvel.Wharvel.policy
grep -qF '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/wharvel/wharvel-helper</annotate>' \
    "$policy" || fail "the polkit action does not name /usr/libexec/wharvel/wharvel-helper"
grep -qF '<allow_active>auth_admin_keep</allow_active>' "$policy" ||
    fail "the polkit action does not keep the authorisation for the active session"
if command -v xmllint >/dev/null; then
    xmllint --noout "$policy" || fail "the polkit action is not well-formed XML"
fi
if [[ $gui == ON ]]; then
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/wharvel" --version 2>&1)
    [[ $out == "Wharvel $version" ]] || fail "wharvel --version printed '$out'"
fi
finish
