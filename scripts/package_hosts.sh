#!/usr/bin/env bash
# Fails when a file tracked in the repository names a host of a package archive or registry:
# those that this machine's own package configuration names (apt's sources lists and proxies,
# npm's registry, pip's indexes), read here at run time, so that this script names none itself.
#   package_hosts.sh [REPO]   checks REPO's tracked files (default: this repository)
#   package_hosts.sh --list   only prints the hosts, one a line
set -eu

# Every host named in a URL of the package configuration, but the loopback's.
hosts() {
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null || true
    if command -v apt-config >/dev/null; then apt-config dump | grep -i 'proxy' || true; fi
    if command -v npm >/dev/null; then
      npm config get registry 2>/dev/null || true
    else
      grep -h -i 'registry' ~/.npmrc /etc/npmrc 2>/dev/null || true
    fi
    if command -v pip3 >/dev/null; then
      pip3 config list 2>/dev/null | grep -i 'index-url' || true
    else
      grep -h -i 'index-url' /etc/pip.conf ~/.config/pip/pip.conf 2>/dev/null || true
    fi
  } | grep -oE '[A-Za-z][A-Za-z0-9+.-]*://[^]/ "'"'"'<>;]+' | sed -E 's#^[^:]*://##; s#^[^@]*@##' |
    sed -E 's#^\[([^]]*)\].*#\1#; s#:[0-9]*$##' | tr 'A-Z' 'a-z' |
    grep -vxE 'localhost|127\.[0-9.]*|::1|' | sort -u
}

if [ "${1:-}" = --list ]; then
  hosts
  exit 0
fi
cd "${1:-$(dirname "$0")/..}"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
hosts >"$list"
if [ ! -s "$list" ]; then
  echo "package hosts: this machine's package configuration names no host: nothing to check"
  exit 0
fi
if named=$(git ls-files -z | xargs -0 grep -l -i -F -f "$list" -- 2>/dev/null); then
  printf '%s\n' "$named" | while read -r file; do
    echo "package hosts: $file names a host of a package archive or registry:" \
      "$(grep -o -i -F -f "$list" -- "$file" | sort -u | tr '\n' ' ')"
  done
  exit 1
fi
echo "package hosts: none of $(wc -l <"$list") named in $(git ls-files | wc -l) files"
