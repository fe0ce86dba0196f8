#!/bin/bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent; run as root on Debian 12. With --bench also what the delivery
# benchmark (scripts/bench-delivery.sh) compares against; CI does not need it.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost1.81-dev  # Boost.Regex header-only: no ICU in the processes (the default 1.74 needs its library)
  zlib1g-dev libminizip-dev
  libgmime-3.0-dev libssl-dev
  libldap2-dev libsasl2-dev slapd ldap-utils openssl
  tnef ytnef-tools unzip python3
  postfix  # the tests run a private instance of their own; see below
  clang libclang-rt-14-dev  # libFuzzer targets (a clang build)
  libxml2-dev  # the footer editor's in-memory HTML engine for tests
  libxcb1-dev  # the footer editor reads keys the X server sent to a window already gone
  xvfb  # desktop tests that need a real X server (focus and window timing) run on one
  # The desktop programs: Qt Widgets and WebEngine, Qt's tools and its own
  # Polish texts, and a font (without one no text is drawn offscreen).
  qt6-base-dev qt6-webengine-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n fonts-dejavu-core
)

# Only for scripts/bench-delivery.sh and scripts/bench-postfix.sh (Postfix is
# installed anyway).
BENCH_PACKAGES=(hyperfine altermime time valgrind strace)

case "${1:-}" in
  "") ;;
  --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
  *) echo "usage: setup.sh [--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Postfix is installed without configuring the machine's own mail system:
  # no main.cf, nothing started, port 25 left alone.
  echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
