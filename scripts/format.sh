#!/usr/bin/env bash
# Checks that every file of the program's layers holds .clang-format's form;
# with --fix, puts them in it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -E '^(dos|platform|toolkit|mailer|netmail|sidefiles|history|screen|run|binkd)/')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
