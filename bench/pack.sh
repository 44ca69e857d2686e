#!/usr/bin/env bash
# varu pack, signing and verifying every channel APK, as a user runs it (a process started
# cold, the whole run divided by the channels) against cp of the same APK once per channel,
# in the same run: best of three, the two taking turns. On a 50 MB APK (one stored random
# asset) and a real-world-shaped 3 MB APK (1,200 deflated entries), with 20 and 200 channels;
# then the peak resident memory of 200 channels of the 50 MB APK. The engine as the window
# runs it (the tools page's packing and signing, through the test build's packchild) is
# timed the same way when that program is there. One line per figure.
#   bench/pack.sh [VARU] [COUNTS]    VARU defaults to build-bench/bin/varu, COUNTS to "20 200"
#   PACKCHILD=... bench/pack.sh      defaults to build-test/tests/packchild
set -euo pipefail
cd "$(dirname "$0")/.."
VARU=$(realpath "${1:-build-bench/bin/varu}")
COUNTS=${2:-20 200}
PACKCHILD=$(realpath "${PACKCHILD:-build-test/tests/packchild}" 2>/dev/null || true)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

manifest() {
  cat >"$1/AndroidManifest.xml" <<'XML'
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.example.bench"
    android:versionCode="1" android:versionName="1.0">
  <uses-sdk android:minSdkVersion="19" android:targetSdkVersion="33"/>
  <application android:label="Bench">
    <meta-data android:name="UMENG_CHANNEL" android:value="none"/>
  </application>
</manifest>
XML
}
framework=/usr/share/android-framework-res/framework-res.apk
mkdir -p big/assets many/assets
manifest big
manifest many
head -c $((50 * 1024 * 1024)) /dev/urandom >big/assets/big.bin
aapt package -M big/AndroidManifest.xml -A big/assets -0 bin -I $framework -F big.apk >/dev/null
# Entries that deflate to about 2.5 KB each, as resources and classes do.
for i in $(seq -w 1 1200); do head -c 2400 /dev/urandom | base64 >"many/assets/f$i.txt"; done
aapt package -M many/AndroidManifest.xml -A many/assets -I $framework -F many.apk >/dev/null
keytool -genkeypair -keystore k.jks -storetype JKS -storepass storepass1 -keypass storepass1 \
  -alias bench -keyalg RSA -keysize 2048 -validity 10000 -dname CN=bench >/dev/null 2>&1

seconds() { # the wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
copies() { # apk count
  for i in $(seq "$2"); do cp "$1" "out/cp_$i.apk"; done
}
pack() { # apk count
  "$VARU" pack "$1" --name UMENG_CHANNEL --channels "$(seq -s';' -f 'ch%g' "$2");" \
    --ks k.jks --ks-key-alias bench --ks-pass pass:storepass1 --out out
}
window() { # apk count: the tools page's packing and signing, in a process of its own
  "$PACKCHILD" "$1" UMENG_CHANNEL "$(seq -s';' -f 'ch%g' "$2");" "$PWD/out" k.jks storepass1 \
    bench storepass1
}
clean() { rm -rf out && mkdir out && sync; }

for apk in big.apk many.apk; do
  for count in $COUNTS; do
    clean
    pack "$apk" 2 >/dev/null 2>&1 # the source in the page cache, as for cp
    ours= copy= engine=
    for _ in 1 2 3; do
      clean
      copy=$(least "$copy" "$(seconds copies "$apk" "$count")")
      clean
      ours=$(least "$ours" "$(seconds pack "$apk" "$count")")
      ls out | grep -c signed_zipalign | grep -qx "$count" || { echo "!! varu pack failed" >&2; exit 1; }
      if [ -x "$PACKCHILD" ]; then
        clean
        engine=$(least "$engine" "$(seconds window "$apk" "$count")")
        ls out | grep -c signed_zipalign | grep -qx "$count" || { echo "!! the window's packing failed" >&2; exit 1; }
      fi
    done
    target=$([ $apk = big.apk ] && echo 1.5 || echo 3)
    size="$apk $(du -m "$apk" | cut -f1) MB, $count ch"
    line='BEGIN { printf "%-58s %8.4f s %8.4f s  ratio %.2f  (target <= %s)\n", n, o / c, r / c, o / r, t }'
    awk -v n="varu pack vs cp, s/channel ($size)" -v o="$ours" -v r="$copy" -v c="$count" \
      -v t="$target" "$line"
    [ -z "$engine" ] || awk -v n="window's packing vs cp, s/channel ($size)" -v o="$engine" \
      -v r="$copy" -v c="$count" -v t="$target" "$line"
  done
done
clean
/usr/bin/time -f %M -o peak.txt "$VARU" pack big.apk --name UMENG_CHANNEL \
  --channels "$(seq -s';' -f 'ch%g' 200);" --ks k.jks --ks-key-alias bench \
  --ks-pass pass:storepass1 --out out >/dev/null 2>&1
echo "varu pack, 200 channels of the 50 MB APK: peak resident $(($(tail -1 peak.txt) / 1024)) MB (target < 150 MB)"
