#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine tests need (scripts/packages-windows.txt).
# 32-bit Wine needs Debian's i386 architecture, added here once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t packages < <(grep -v '^#' "$here/packages-windows.txt" | grep -v '^$')

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt=(apt-get -o DPkg::Lock::Timeout=900)

added_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  added_arch=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ $added_arch -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$sudo "${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
