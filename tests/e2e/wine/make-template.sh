#!/bin/sh
# Makes the Wine prefix that every test clones: make-template.sh [DIR] (default
# build/wine-template of the source tree). Booting a prefix takes 10-20 s, cloning it 0.2 s.
#
# The prefix is made again when the installed Wine changes (a stale prefix would run its own
# update, with a window, at the first start); otherwise the call returns at once. Several
# callers at once are fine: they take turns on a lock, and the prefix is built beside the old
# one and moved into place when complete.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$(realpath -m "${1:-$here/../../../build/wine-template}")
stamp="$(dpkg-query -W -f='${Version}' wine 2>/dev/null || true) $(wine --version) ${WINEARCH:-win32}"

mkdir -p "$(dirname "$dir")"
exec 9>"$dir.lock"
flock 9
if [ -f "$dir/.orx-template" ] && [ "$(cat "$dir/.orx-template")" = "$stamp" ]; then exit 0; fi

start=$(date +%s)
new="$dir.new"
rm -rf "$new"
# The stub and the driver are 32-bit programs: a 32-bit prefix is enough and half the size.
export WINEPREFIX="$new" WINEARCH="${WINEARCH:-win32}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
unset DISPLAY
wineboot -i >/dev/null 2>&1
# Debian's Wine does not look into /usr/share/wine/fonts: without these links dialogs get no
# Tahoma ("MS Shell Dlg") and captions no Marlett glyphs.
ln -s /usr/share/wine/fonts/*.ttf "$new/drive_c/windows/Fonts/"
# wineboot links the user's Desktop, Documents and the like to $HOME; a test must not write there.
for d in "$new"/drive_c/users/*/Desktop "$new"/drive_c/users/*/Documents \
         "$new"/drive_c/users/*/Downloads "$new"/drive_c/users/*/Music \
         "$new"/drive_c/users/*/Pictures "$new"/drive_c/users/*/Videos; do
  if [ -L "$d" ]; then rm "$d" && mkdir "$d"; fi
done
wine regedit /S "Z:$(printf '%s' "$here/template.reg" | tr / '\\')" >/dev/null 2>&1
wineserver -w  # the registry reaches the .reg files only when the server ends
printf '%s\n' "$stamp" >"$new/.orx-template"
rm -rf "$dir"
mv "$new" "$dir"
echo "make-template: $dir ready for $stamp in $(( $(date +%s) - start )) s" >&2
