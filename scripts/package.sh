#!/usr/bin/env bash
# Builds the Debian package in build-package/ (a release build without the tests) and checks it:
# lintian finds no error, the man pages lint clean and render, and the program unpacked from the
# package converts the shipped example to the same bytes as the build's own program.
set -eu
cd "$(dirname "$0")/.."

fail() {
  echo "package: $*" >&2
  exit 1
}

bash scripts/setup.sh
need=()
command -v cpack >/dev/null || need+=(cmake)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v gzip >/dev/null || need+=(gzip)
command -v lintian >/dev/null || need+=(lintian)
command -v mandoc >/dev/null || need+=(mandoc)
command -v man >/dev/null || need+=(man-db)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DVELKRAN4_TESTS=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
built="$PWD/build-package/src/velkran4"
version=$("$built" --version | sed -n 's/^velkran4 //p')
[ -n "$version" ] || fail "the built program gives no version"
deb="build-package/velkran4_${version}_$(dpkg --print-architecture).deb"
rm -f build-package/velkran4_*.deb
(cd build-package && cpack -G DEB >/dev/null) || fail "cpack could not make the package"
[ -f "$deb" ] || fail "cpack made no $deb"
echo "package: $deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
installed="$root/usr/bin/velkran4"
[ -x "$installed" ] || fail "the package holds no usr/bin/velkran4"
doc="$root/usr/share/doc/velkran4"
for page in README.md GUIDE.md; do
  [ -f "$doc/$page" ] || fail "the package holds no usr/share/doc/velkran4/$page"
done
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^velkran4 ($version) " ||
  fail "packaging/debian/changelog has no entry for $version at its top"

echo "lintian"
if ! report=$(lintian --fail-on error "$deb" 2>&1); then
  printf '%s\n' "$report"
  fail "lintian found errors"
fi
report=$(printf '%s\n' "$report" | grep -v 'running with root privileges' || true)
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "lintian: $(printf '%s\n' "$report" | grep -c '^W:') warnings"
fi

# The example, once through the unpacked program (with the example as the package ships it)
# and once through the build's own; every byte of the output must be the same.
echo "the example, unpacked against built"
for example in velkran4.cfg elements.txt daily.sh daily.bat; do
  cmp -s "examples/$example" "$doc/examples/$example" ||
    fail "the package's examples/$example differs from the repository's"
done
mkdir "$scratch/unpacked" "$scratch/built"
cp "$doc/examples/velkran4.cfg" "$doc/examples/elements.txt" "$scratch/unpacked/"
cp examples/velkran4.cfg examples/elements.txt "$scratch/built/"
(cd "$scratch/unpacked" && "$installed" elements.txt >stdout </dev/null) ||
  fail "the unpacked program failed on the example (status $?)"
(cd "$scratch/built" && "$built" elements.txt >stdout </dev/null) ||
  fail "the built program failed on the example (status $?)"
for output in keps.dat atts.dat rxtx.dat stdout; do
  cmp "$scratch/built/$output" "$scratch/unpacked/$output" ||
    fail "$output differs between the unpacked and the built program"
done

# mandoc looks up every cross reference among the installed man pages, where this package's
# own are not yet; a reference to one of them is found in the package instead.
echo "man pages"
for page in "$root"/usr/share/man/man1/velkran4.1.gz "$root"/usr/share/man/man5/velkran4.cfg.5.gz; do
  [ -f "$page" ] || fail "the package holds no ${page#"$root"/}"
  findings=$(mandoc -T lint -W all "$page" 2>&1 || true)
  left=""
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    case $line in
      *"STYLE: referenced manual not found: Xr velkran4 1"*)
        [ -f "$root/usr/share/man/man1/velkran4.1.gz" ] && continue ;;
      *"STYLE: referenced manual not found: Xr velkran4.cfg 5"*)
        [ -f "$root/usr/share/man/man5/velkran4.cfg.5.gz" ] && continue ;;
      *"outdated mandoc.db lacks velkran4"*) continue ;;
    esac
    left+="$line"$'\n'
  done <<<"$findings"
  if [ -n "$left" ]; then
    printf '%s' "$left"
    fail "mandoc -T lint found the above in ${page#"$root"/}"
  fi
  if ! errors=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || [ -n "$errors" ]; then
    printf '%s\n' "$errors"
    fail "man -l could not render ${page#"$root"/}"
  fi
done
echo "package: $deb is good"
