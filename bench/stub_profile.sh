#!/usr/bin/env bash
# Where the Linux stub spends its time when it extracts a self-extractor: the functions of the
# stub, with the libraries it calls, by their own cost.
#
#   bench/stub_profile.sh [-m OPTION]... [CORPUS_TREE] [BUILD_DIR]
#
# The stub is linked again from the objects of BUILD_DIR (default build/native) with its symbol
# table, the copy that runs is stripped again and points at that one through a debug link, so
# the code that runs is the code of the real stub. -m passes an option to orx sfx (-m -m5,
# -m -s). With perf's instruction counter (perf stat -e instructions works) the whole corpus is
# sampled with perf; without one (most virtual machines) callgrind counts the instructions of an
# extraction of a subset: every 8th file of the corpus up to 4 MB (the --quick corpus of
# sfx_bench). CORPUS_TREE defaults to build/corpus/tree.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
sfx_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    -m) sfx_options+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
tree=$(realpath "${1:-build/corpus/tree}")
build=$(realpath "${2:-build/native}")
[ -d "$tree" ] || { echo "no corpus tree at $tree (shared/bench/make-corpus.sh build/corpus)" >&2; exit 2; }
work=$(mktemp -d "$repo/build/stub-profile.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The stub's own link command, writing an unstripped copy.
link=$(cd "$build" && ninja -t commands shell/orx-sfx | tail -1)
link=${link//' -s '/' '}
link=${link//'-o shell/orx-sfx '/"-o $work/orx-sfx.full "}
(cd "$build" && eval "$link")
strip -o "$work/orx-sfx" "$work/orx-sfx.full"
objcopy --add-gnu-debuglink="$work/orx-sfx.full" "$work/orx-sfx"
echo "stub: $(stat -c %s "$build/shell/orx-sfx") bytes as built, the profiled copy $(stat -c %s "$work/orx-sfx")"

if perf stat -e instructions true 2>&1 | grep -q '[0-9] *instructions'; then
  tool=perf
else
  tool=callgrind
  command -v valgrind >/dev/null || { echo "neither perf's instruction counter nor valgrind" >&2; exit 2; }
  subset=$work/tree
  i=0
  while IFS= read -r -d '' f; do
    if [ $((i % 8)) = 0 ] && [ "$(stat -c %s "$tree/$f")" -le $((4 << 20)) ]; then
      mkdir -p "$subset/$(dirname "$f")"
      ln "$tree/$f" "$subset/$f" 2>/dev/null || cp "$tree/$f" "$subset/$f"
    fi
    i=$((i + 1))
  done < <(cd "$tree" && find . -type f -printf '%P\0' | LC_ALL=C sort -z)
  tree=$subset
fi
(cd "$tree" && "$build/cli/orx" sfx -q "${sfx_options[@]}" --stub "$work/orx-sfx" --unattended \
  "$work/setup" .)
echo "corpus: $(find "$tree" -type f | wc -l) files, $(du -sb "$tree" | cut -f1) bytes;" \
     "self-extractor ${sfx_options[*]:-(default)}: $(stat -c %s "$work/setup") bytes; $tool"
mkdir "$work/out"
if [ "$tool" = perf ]; then
  perf record -q -o "$work/perf.data" -- "$work/setup" --unattended --target "$work/out" >/dev/null
  perf report -i "$work/perf.data" --stdio --no-children --sort symbol,dso 2>/dev/null |
    grep -v '^#' | grep -v '^$' | head -30
else
  echo "instructions run in user space, by function (the kernel's work of writing the files is"
  echo "not counted: sfx_bench shows the stub's wall and CPU time)"
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$work/setup" --unattended --target "$work/out" >/dev/null 2>"$work/valgrind.log" ||
    { cat "$work/valgrind.log" >&2; exit 1; }
  callgrind_annotate --inclusive=no "$work/callgrind.out" 2>/dev/null | sed -n '/^Ir/,$p' |
    head -32
  echo
  echo "inclusive (a function with what it calls):"
  callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null | sed -n '/^Ir/,$p' |
    sed -n '3,22p'
fi
diff -rq "$tree" "$work/out" >/dev/null && echo "extraction: identical to the corpus" ||
  { echo "extraction: DIFFERENT from the corpus" >&2; exit 1; }
