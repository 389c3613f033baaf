#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the project needs.
#   scripts/setup.sh app     building and running the programs (scripts/run.sh)
#   scripts/setup.sh [test]  that, and testing, packaging and benchmarking (scripts/test.sh)
# Idempotent: packages already present are left alone.
set -euo pipefail

# What building and running the two programs needs (scripts/run.sh): the compiler, Qt, and
# the libraries they link. Translations are compiled in, so Qt's linguist tools come too.
APP_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libsodium-dev libmnl-dev
  libcli11-dev nlohmann-json3-dev
  # systemd's D-Bus client (stopping a service) and the HTTP client for container engines'
  # API sockets
  libsystemd-dev libcurl4-openssl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  # icons for the window's actions
  breeze-icon-theme
)

# What the tests, the sanitizer builds, the package and the benchmarks add (scripts/test.sh).
TEST_PACKAGES=(
  clang-format
  # man pages and completions, made from the built programs' --help
  help2man python3
  # the Debian package (cpack -G DEB) and its checker
  dpkg-dev file binutils lintian
  # tests
  libgtest-dev libgmock-dev xvfb xauth
  iproute2 procps imagemagick dbus at-spi2-core python3-pyatspi
  desktop-file-utils appstream man-db bash-completion zsh fish openssl
  # the privileged helper's end-to-end test: a system bus, polkitd and pkexec
  polkitd pkexec
  # containers and services: a real Docker engine (started by the tests themselves, with an
  # image made from busybox) and a stand-in for systemd's manager on a private bus
  docker.io busybox-static python3-dbus python3-gi
  # sanitizers, fuzzing and benchmarks
  clang libclang-rt-14-dev libbenchmark-dev hyperfine lsof net-tools nmap time jq
)

case "${1:-test}" in
  app) PACKAGES=("${APP_PACKAGES[@]}") ;;
  test) PACKAGES=("${APP_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: scripts/setup.sh [app|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing; install them with:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
