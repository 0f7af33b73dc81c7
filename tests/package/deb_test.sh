#!/usr/bin/env bash
# The Debian package as a user installs it: cpack makes it from the build
# tree, dpkg-deb unpacks it into a temporary root, and the packaged programs
# make an archive and a self-extractor (pakmak32 must find the packaged stub)
# and extract it. `cmake --install` into a prefix gives the same files.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

version=$(sed -n 's/.*TelbrixVersion = "\(.*\)";/\1/p' "$build/generated/telbrix/version.h")
arch=$(dpkg --print-architecture)
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/telbrix_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $deb"; }

info=$(dpkg-deb -I "$deb")
grep -q "^ Package: telbrix$" <<<"$info" || fail "package name: $info"
grep -q "^ Version: $version$" <<<"$info" || fail "version: $info"
grep -q "^ Architecture: $arch$" <<<"$info" || fail "architecture: $info"
grep -q "^ Description: " <<<"$info" || fail "no description: $info"
maintainer=$(sed -n 's/^ Maintainer: //p' <<<"$info")
[[ $maintainer =~ ^[^@\<]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] || fail "maintainer field: $maintainer"
# Lintian's verdict (when installed): no errors; its warnings are shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian reports errors"; }
  if [ -s "$work/lintian.txt" ]; then sed 's/^/package test: lintian: /' "$work/lintian.txt"; fi
fi
# It depends on the C and C++ run-time libraries of the two dynamically
# linked programs, and on nothing else.
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for dep in $(tr ',' '\n' <<<"$depends" | sed 's/ *(.*//; s/^ *//'); do
  case $dep in libc6 | libstdc++6 | libgcc-s1) ;; *) fail "unexpected dependency $dep ($depends)" ;; esac
done

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/pakmak32 usr/bin/telbrix usr/lib/telbrix/pakrun32.exe \
  usr/share/man/man1/pakmak32.1.gz usr/share/man/man1/pakrun32.1.gz usr/share/man/man1/telbrix.1.gz \
  usr/share/bash-completion/completions/telbrix usr/share/bash-completion/completions/pakmak32 \
  usr/share/bash-completion/completions/pakrun32.exe \
  usr/share/doc/telbrix/README.md usr/share/doc/telbrix/copyright usr/share/doc/telbrix/changelog.gz; do
  [ -f "$work/root/$f" ] || fail "missing /$f"
done
zcat "$work/root/usr/share/man/man1/pakmak32.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "man page without exit status"
# The completion offers a command's options.
completions=$(bash -c 'source /usr/share/bash-completion/bash_completion 2>/dev/null || exit 0
  source "$1"; COMP_WORDS=(telbrix restore --ov); COMP_CWORD=2; COMP_LINE="telbrix restore --ov"
  COMP_POINT=${#COMP_LINE}; _telbrix; echo "${COMPREPLY[*]}"' _ "$work/root/usr/share/bash-completion/completions/telbrix")
[ -z "$completions" ] || [ "$completions" = "--overwrite" ] || fail "telbrix completion: $completions"

# Generate and extract with the packaged programs; the drive search sees
# only the test directory, so the stub must come from ../lib/telbrix/.
mkdir "$work/src" "$work/drive"
printf 'from the package\n' >"$work/src/a.txt"
export TELBRIX_DRIVES="C=$work/drive;Z=$work/drive" TMP="$work"
"$work/root/usr/bin/telbrix" backup -o "$work/TELBX.001" "$work/src" >/dev/null
"$work/root/usr/bin/pakmak32" --archive "$work/TELBX.001" --output "$work/s.exe" >/dev/null ||
  fail "the packaged pakmak32 did not generate"
cmp -s "$work/root/usr/lib/telbrix/pakrun32.exe" <(head -c "$(stat -c %s "$work/root/usr/lib/telbrix/pakrun32.exe")" "$work/s.exe") ||
  fail "the self-extractor does not begin with the packaged stub"
"$work/s.exe" --target "$work/extracted" --yes >/dev/null || fail "extraction failed"
extracted=$(find "$work/extracted" -name a.txt)
cmp "$work/src/a.txt" "$extracted" || fail "extracted file differs"

# The Windows stubs, when the build names them (scripts/package.sh does):
# beside the Linux one, and pakmak32 --platform takes them.
windows_stub=$(sed -n 's/^TELBRIX_WINDOWS_STUB:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$windows_stub" ]; then
  packaged=$work/root/usr/lib/telbrix/windows/pakrun32.exe
  cmp -s "$windows_stub" "$packaged" || fail "the Windows stub is not /usr/lib/telbrix/windows/pakrun32.exe"
  "$work/root/usr/bin/pakmak32" --platform windows --archive "$work/TELBX.001" --output "$work/w.exe" >/dev/null ||
    fail "pakmak32 --platform windows did not generate"
  cmp -s "$packaged" <(head -c "$(stat -c %s "$packaged")" "$work/w.exe") ||
    fail "the Windows self-extractor does not begin with the packaged Windows stub"
fi

# cmake --install: the same files below a prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/root/usr" && find . -type f | sort) >"$work/deb.list"
(cd "$work/prefix" && find . -type f | sort) >"$work/install.list"
diff "$work/deb.list" "$work/install.list" || fail "cmake --install differs from the package"
echo "package test passed: $(basename "$deb"), Depends: $depends"
