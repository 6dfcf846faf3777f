#!/usr/bin/env bash
# Installs Debian's Ardour (for its headless Lua session tool, ardour7-lua) when it is missing.
# The real-host check needs it; the build and the other tests do not, so it is not in
# scripts/packages.txt.
set -euo pipefail
command -v ardour7-lua >/dev/null 2>&1 && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing ardour (for ardour7-lua)"
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends ardour >/dev/null
