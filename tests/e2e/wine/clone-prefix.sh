#!/bin/sh
# Copies a Wine prefix for one test: clone-prefix.sh TEMPLATE NEW. The Windows binaries (about
# 95% of the bytes) are hard-linked, everything else is really copied: wineserver rewrites a
# hard-linked registry file in place, so a linked user.reg would carry one test's registry
# writes into the template. NEW must be on the file system of TEMPLATE.
set -eu
t=$(cd "$1" && pwd)
mkdir -p "$2"
n=$(cd "$2" && pwd)
cd "$t"
pe='.*\.\(dll\|exe\|drv\|sys\|ocx\|acm\|tlb\|cpl\|ax\|ds\|dll16\|exe16\|drv16\|mod16\|vxd\|com\)$'
find . \( ! -type f -o ! -iregex "$pe" \) -print0 | tar --null --no-recursion -T - -cf - | tar -C "$n" -xf -
find . -type f -iregex "$pe" -print0 | xargs -0 cp -l --parents -t "$n"
