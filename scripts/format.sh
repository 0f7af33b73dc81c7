#!/usr/bin/env bash
# The C++ sources in the style of .clang-format, by clang-format 14.
#   bash scripts/format.sh --check   lists the files that differ from it and
#                                    fails (status 1) when there are any
#   bash scripts/format.sh --fix     formats those files in place
# Files: the *.cpp and *.h that git knows of (tracked or new, not ignored);
# outside a git checkout every *.cpp and *.h below the source folders.
# Installs clang-format 14 when it is missing (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:---check}
case $mode in
--check | --fix) ;;
*) echo "usage: bash scripts/format.sh [--check | --fix]" >&2; exit 2 ;;
esac

format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  bash scripts/setup.sh
  format=$(command -v clang-format-14)
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi

# One run over all files: clang-format names each file that differs in its
# warnings ("FILE:LINE:COLUMN: error: code should be clang-formatted").
mapfile -t differing < <("$format" --style=file --dry-run "${files[@]}" 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(error\|warning\): code should be clang-formatted.*/\1/p' | sort -u)

if [ "$mode" = --fix ]; then
  for f in "${differing[@]}"; do
    "$format" --style=file -i "$f"
    echo "format: formatted $f"
  done
  exit 0
fi
if ((${#differing[@]})); then
  printf 'format: not in the style of .clang-format: %s\n' "${differing[@]}" >&2
  echo "format: ${#differing[@]} files differ; bash scripts/format.sh --fix formats them" >&2
  exit 1
fi
echo "format: ${#files[@]} files in the style of .clang-format"
