#!/usr/bin/env bash
# Checks the Debian package as on a fresh Debian 12 machine: bootstraps a minimal bookworm
# from Debian's mirror into a folder under /tmp and, in a chroot there, installs the
# package with apt (which pulls its dependencies), runs varu and varusim from the shell,
# starts VaruPC on a virtual display until its window is mapped, then removes the package
# and checks that none of its files is left. Needs root and the mirror; takes minutes, so
# it is not part of ./test.sh.
#   scripts/package-check.sh [varu_<version>_amd64.deb]   (default: scripts/package.sh's)
# VARU_CHECK_MIRROR chooses the mirror (http://deb.debian.org/debian); VARU_CHECK_KEEP=1
# keeps the chroot for a look afterwards.
# shellcheck disable=SC2016  # dpkg-query's ${Field} formats are meant literally
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh needs root (debootstrap, chroot)" >&2
  exit 1
fi
./scripts/packages.sh

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(./scripts/package.sh | tail -n 1)
fi
deb=$(realpath "$deb")
MIRROR=${VARU_CHECK_MIRROR:-http://deb.debian.org/debian}
LOCK=/tmp/varu-build.lock
# Downloaded packages are kept between runs; the system itself is made afresh each time.
CACHE=/tmp/varu-package-check-cache
mkdir -p "$CACHE"
ROOT=$(mktemp -d /tmp/varu-package-check.XXXXXX)
# The system's root: readable by its users (apt downloads as _apt).
chmod 755 "$ROOT"

mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[$i]}" 2>/dev/null || umount -l "${mounts[$i]}" || true
  done
  # Never delete through a mount that is still there (the host's /dev).
  if findmnt -rn -o TARGET | grep -q "^$ROOT/"; then
    echo "left $ROOT in place: something is still mounted below it" >&2
  elif [ "${VARU_CHECK_KEEP:-0}" = 1 ]; then
    echo "the chroot stays in $ROOT"
  else
    rm -rf "$ROOT"
  fi
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
in_root() { chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

step "bootstrapping a minimal Debian 12 in $ROOT"
# Downloading is not; unpacking and configuring a system is CPU work: under the build lock.
debootstrap --download-only --variant=minbase --cache-dir="$CACHE" bookworm "$ROOT" "$MIRROR" \
  >"$ROOT.debootstrap.log" 2>&1 || {
  tail -n 20 "$ROOT.debootstrap.log"
  fail "debootstrap --download-only"
}
flock "$LOCK" debootstrap --variant=minbase --cache-dir="$CACHE" bookworm "$ROOT" "$MIRROR" \
  >"$ROOT.debootstrap.log" 2>&1 || {
  tail -n 20 "$ROOT.debootstrap.log"
  fail "debootstrap"
}
rm -f "$ROOT.debootstrap.log"
for fs in proc dev/shm dev/pts; do
  case $fs in
    proc) mount -t proc proc "$ROOT/proc" ;;
    dev/shm) mount -t tmpfs -o mode=1777 shm "$ROOT/dev/shm" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$ROOT/dev/pts" ;;
  esac
  mounts+=("$ROOT/$fs")
done
printf 'deb %s bookworm main\ndeb %s bookworm-updates main\n' "$MIRROR" "$MIRROR" \
  >"$ROOT/etc/apt/sources.list"
cp "$deb" "$ROOT/tmp/"
name=$(basename "$deb")

# What the system holds before: every file but the ones that change by themselves.
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) \
    -prune -o -print | LC_ALL=C sort
}

step "apt install ./$name"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --download-only "/tmp/$name" \
  >/dev/null || fail "downloading the dependencies"
flock "$LOCK" chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$name" >"$ROOT/tmp/install.log" 2>&1 || {
  tail -n 30 "$ROOT/tmp/install.log"
  fail "apt install ./$name"
}
grep -E '^(The following NEW packages|[0-9]+ upgraded)' "$ROOT/tmp/install.log" || true
in_root dpkg-query -W -f='${Status} ${Version}\n' varu | grep -q '^install ok installed' \
  || fail "varu is not installed"
in_root dpkg -L varu | LC_ALL=C sort >"$ROOT/tmp/varu.list"
echo "varu installs $(wc -l <"$ROOT/tmp/varu.list") paths"

step "from the shell: varu --version, varu --help, varusim --help"
for program in varu VaruPC varusim; do
  in_root sh -c "command -v $program" || fail "$program is not on the PATH"
done
version=$(in_root varu --version) || fail "varu --version"
echo "varu --version: $version"
in_root varu --help >/dev/null || fail "varu --help"
in_root varusim --help >/dev/null || fail "varusim --help"
# The tool folder's link reaches the tool that the dependency installed.
in_root /usr/lib/varu/bin/tool/aapt version || fail "the tool folder's aapt does not run"
in_root dpkg-query -W -f='recommended font: ${Package} ${Status}\n' fonts-noto-cjk || true

step "from the menu: the entry's program and icon"
entry=/usr/share/applications/VaruPC.desktop
[ -f "$ROOT$entry" ] || fail "no $entry"
desktop-file-validate "$ROOT$entry" || fail "desktop-file-validate $entry"
exec_line=$(sed -n 's/^Exec=//p' "$ROOT$entry")
program=$(eval "printf '%s' $exec_line")
[ -x "$ROOT$program" ] || fail "the entry's program $program is not there"
[ -f "$ROOT/usr/share/icons/hicolor/256x256/apps/$(sed -n 's/^Icon=//p' "$ROOT$entry").png" ] \
  || fail "the entry's icon is not in the hicolor theme"
echo "Exec=$exec_line"

step "VaruPC on a virtual display, until its window is mapped"
flock "$LOCK" chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  xvfb xauth x11-utils >/dev/null 2>&1 || fail "installing xvfb in the chroot"
cat >"$ROOT/tmp/window.sh" <<'SCRIPT'
#!/bin/sh
# Starts the command given; a mapped top-level window of class VaruPC within 90 seconds
# counts as started. Its output goes to /tmp/VaruPC.log.
"$@" >/tmp/VaruPC.log 2>&1 &
pid=$!
for _ in $(seq 1 180); do
  if xwininfo -root -tree 2>/dev/null | grep -q '("VaruPC" "VaruPC")'; then
    xwininfo -root -tree | grep '("VaruPC" "VaruPC")' | head -n 1
    kill "$pid"
    wait "$pid" 2>/dev/null
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "VaruPC exited early"; exit 1; }
  sleep 0.5
done
kill "$pid"
echo "no window after 90 seconds"
exit 1
SCRIPT
chmod +x "$ROOT/tmp/window.sh"
# As a user starts it: from the shell by its name, and from the menu by the entry's Exec.
for how in shell menu; do
  if [ $how = shell ]; then command=VaruPC; else command=$program; fi
  echo "from the $how: $command"
  shown=0
  in_root timeout 180 xvfb-run -a -s '-screen 0 1280x800x24' /tmp/window.sh "$command" || shown=$?
  echo "--- its output:"
  cat "$ROOT/tmp/VaruPC.log"
  if grep -Eq 'error while loading shared libraries|Could not load the Qt platform plugin|cannot open shared object' \
    "$ROOT/tmp/VaruPC.log"; then
    fail "VaruPC misses a library"
  fi
  [ "$shown" = 0 ] || fail "VaruPC showed no window"
done

step "apt remove varu"
before=$(snapshot)
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q varu >/dev/null
after=$(snapshot)
if in_root dpkg-query -W -f='${Status}\n' varu 2>/dev/null | grep -q '^install ok'; then
  fail "varu is still installed"
fi
left=()
kept=()
while IFS= read -r path; do
  if [ ! -e "$ROOT$path" ] && [ ! -L "$ROOT$path" ]; then
    continue
  fi
  # A folder that other packages share (/usr/bin) stays; anything else is left behind.
  if [ -d "$ROOT$path" ] && [ ! -L "$ROOT$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then
    kept+=("$path")
  else
    left+=("$path")
  fi
done <"$ROOT/tmp/varu.list"
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
# Nothing else appeared or stayed: the system is the one before, less the package's paths
# but the shared folders.
expected=$({
  comm -23 <(printf '%s\n' "$before") "$ROOT/tmp/varu.list"
  printf '%s\n' "${kept[@]}"
} | LC_ALL=C sort -u)
if ! diff <(printf '%s\n' "$expected") <(printf '%s\n' "$after") >"$ROOT/tmp/diff.txt"; then
  cat "$ROOT/tmp/diff.txt"
  fail "the file tree after removing varu is not the one before less its files"
fi
echo "removed: none of its $(wc -l <"$ROOT/tmp/varu.list") paths is left but shared folders"

step "all checks passed ($(du -h "$deb" | cut -f1) $name)"
