#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the client need.
# Only missing packages are installed, so a second run costs a few dpkg queries.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # the signing engine: hashes, signatures, PKCS#7 and PKCS#12; inflating entries; keys in
  # hardware tokens through OpenSSL's pkcs11 engine (libp11)
  libssl-dev zlib1g-dev libengine-pkcs11-openssl
  # fuzzing (scripts/fuzz.sh)
  clang libfuzzer-14-dev
  # the local service simulator
  libcpp-httplib-dev curl
  qtbase5-dev qtbase5-dev-tools qtwebengine5-dev
  # the external tool driven by the client (linked into bin/tool/)
  aapt
  # test fixtures and judges: real APKs are compiled against the framework resources,
  # keystores made by the JDK's keytool, outputs checked by apksigner, zipalign and unzip;
  # the simulator changes the APKs it "hardens" with zip
  android-framework-res apksigner zipalign openjdk-17-jdk-headless zip unzip
  # token keys: a software token (SoftHSM 2) and pkcs11-tool to make keys inside it
  softhsm2 opensc
  # benchmarks: the usual way of making channel APKs, and whole-command timing
  apktool hyperfine time
  # widgets under a virtual display, with a font that has the Chinese texts
  xvfb xauth fonts-noto-cjk
  # Qt's own Chinese texts for its standard dialogs and buttons
  qttranslations5-l10n
  # the window's English translation: lupdate keeps the .ts, lrelease makes the .qm
  qttools5-dev qttools5-dev-tools
  # the launcher's desktop entries are checked with desktop-file-validate
  desktop-file-utils
  # the notices test runs a session bus of its own
  dbus-daemon
  # the Debian package (scripts/package.sh): dpkg-shlibdeps finds its dependencies, lintian
  # judges it; scripts/package-check.sh installs it into a fresh system made by debootstrap
  dpkg-dev lintian debootstrap
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root: apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The recommends of Qt's packages pull in system daemons: never take them.
if ! apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
