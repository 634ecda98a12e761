#!/usr/bin/env bash
# Extraction speed of a stored archive of the benchmark corpus: orx x and the Linux stub (an
# unattended self-extractor of the same archive) next to tar -x of a tar of the same files.
# Each is run 3 times into a fresh folder on the same file system; the best time counts.
#
#   bench/extract_bench.sh [CORPUS_TREE] [BUILD_DIR]
#
# CORPUS_TREE defaults to /work/corpus/tree (made by shared/bench/make-corpus.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-/work/corpus/tree}
build=${2:-build/native}
orx=$build/cli/orx
[ -d "$tree" ] || { echo "no corpus tree at $tree" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/orx-extract-bench.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

tar -C "$tree" -cf "$work/corpus.tar" .
"$orx" a -q -m0 "$work/corpus.orx" -C "$tree" . >/dev/null
"$orx" sfx -q --stub linux --unattended --target "$work/out" --archive "$work/corpus.orx" "$work/setup"
bytes=$(du -sb "$tree" | cut -f1)
files=$(find "$tree" -type f | wc -l)

best() {  # best wall time in seconds of "$@", each run into a fresh $work/out
  local best=
  for _ in 1 2 3; do
    chmod -R u+w "$work/out" 2>/dev/null || true
    rm -rf "$work/out"; mkdir -p "$work/out"; sync
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v c="$best" 'BEGIN { t = b - a; if (c == "" || t < c) c = t; print c }')
  done
  echo "$best"
}

t_tar=$(best tar -C "$work/out" -xf "$work/corpus.tar")
t_orx=$(best "$orx" x -q -y "$work/corpus.orx" "$work/out")
t_sfx=$(best env TMPDIR="$work" "$work/setup")
diff -r "$tree" "$work/out" >/dev/null && same=identical || same=DIFFERENT

printf '%s files, %s MB, stored\n' "$files" "$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')"
printf '%-14s %8s %9s %12s\n' tool seconds MB/s "vs tar -x"
for row in "tar -x:$t_tar" "orx x:$t_orx" "stub:$t_sfx"; do
  name=${row%%:*}; t=${row#*:}
  awk -v n="$name" -v t="$t" -v b="$bytes" -v r="$t_tar" \
    'BEGIN { printf "%-14s %8.3f %9.0f %11.2fx\n", n, t, b / t / 1e6, r / t }'
done
echo "last stub extraction: $same to the corpus"
