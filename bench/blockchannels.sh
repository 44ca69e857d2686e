#!/usr/bin/env bash
# varu pack --carrier block-json on an APK already signed (v1 + v2 + v3 by apksigner), as a
# user runs it (a process started cold, the whole run divided by the channels), against cp of
# the same APK once per channel, in the same run: best of three, the two taking turns. On a
# 50 MB APK (one stored random asset) and a 3 MB APK (1,200 deflated entries), with 20 and
# 200 channels. Every output is read back and verified before it takes its name. One line
# per figure.
#   bench/blockchannels.sh [VARU] [COUNTS]   VARU defaults to build-bench/bin/varu, COUNTS to "20 200"
set -euo pipefail
cd "$(dirname "$0")/.."
VARU=$(realpath "${1:-build-bench/bin/varu}")
COUNTS=${2:-20 200}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

cat >AndroidManifest.xml <<'XML'
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.example.bench"
    android:versionCode="1" android:versionName="1.0">
  <uses-sdk android:minSdkVersion="19" android:targetSdkVersion="33"/>
  <application android:label="Bench"/>
</manifest>
XML
framework=/usr/share/android-framework-res/framework-res.apk
mkdir -p big many
head -c $((50 * 1024 * 1024)) /dev/urandom >big/big.bin
aapt package -M AndroidManifest.xml -A big -0 bin -I $framework -F big-unsigned.apk >/dev/null
for i in $(seq -w 1 1200); do head -c 2400 /dev/urandom | base64 >"many/f$i.txt"; done
aapt package -M AndroidManifest.xml -A many -I $framework -F many-unsigned.apk >/dev/null
keytool -genkeypair -keystore k.jks -storetype JKS -storepass storepass1 -keypass storepass1 \
  -alias bench -keyalg RSA -keysize 2048 -validity 10000 -dname CN=bench >/dev/null 2>&1
for apk in big many; do
  apksigner sign --ks k.jks --ks-key-alias bench --ks-pass pass:storepass1 \
    --key-pass pass:storepass1 --out $apk.apk $apk-unsigned.apk
done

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
  "$VARU" pack "$1" --carrier block-json --channels "$(seq -s';' -f 'ch%g' "$2");" --out out
}
clean() { rm -rf out && mkdir out && sync; }

for apk in big.apk many.apk; do
  for count in $COUNTS; do
    clean
    pack "$apk" 2 >/dev/null 2>&1 # the source in the page cache, as for cp
    ours= copy=
    for _ in 1 2 3; do
      clean
      copy=$(least "$copy" "$(seconds copies "$apk" "$count")")
      clean
      ours=$(least "$ours" "$(seconds pack "$apk" "$count")")
      [ "$(ls out | wc -l)" = "$count" ] || { echo "!! varu pack failed" >&2; exit 1; }
    done
    size="$apk $(du -m "$apk" | cut -f1) MB, $count ch"
    awk -v n="block-json channels vs cp, s/channel ($size)" -v o="$ours" -v r="$copy" \
      -v c="$count" 'BEGIN { printf "%-62s %8.4f s %8.4f s  ratio %.2f  (target <= 1.2)\n", n, o / c, r / c, o / r }'
  done
done
