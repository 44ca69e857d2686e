#!/usr/bin/env bash
# varu verify and varu sign of one 50 MB APK against apksigner verify and apksigner sign, as a
# user runs them: each a process of its own, the whole run timed, best of three, the two
# tools taking turns. Prints one line per figure.
#   bench/verify.sh [VARU]    VARU defaults to build-bench/bin/varu
set -euo pipefail
cd "$(dirname "$0")/.."
VARU=$(realpath "${1:-build-bench/bin/varu}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

mkdir -p assets
head -c $((50 * 1024 * 1024)) /dev/urandom >assets/big.bin
cat >AndroidManifest.xml <<'XML'
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.example.bench"
    android:versionCode="1" android:versionName="1.0">
  <uses-sdk android:minSdkVersion="19" android:targetSdkVersion="33"/>
  <application android:label="Bench"/>
</manifest>
XML
aapt package -M AndroidManifest.xml -A assets -0 bin \
  -I /usr/share/android-framework-res/framework-res.apk -F app.apk >/dev/null
keytool -genkeypair -keystore k.jks -storetype JKS -storepass storepass1 -keypass storepass1 \
  -alias bench -keyalg RSA -keysize 2048 -validity 10000 -dname CN=bench >/dev/null 2>&1

seconds() { # the best of three wall times of a command, in seconds
  local best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) print t; else print b }')
  done
  echo "$best"
}

row() { # name, ours, reference, target
  awk -v n="$1" -v o="$2" -v r="$3" -v t="$4" 'BEGIN { printf "%-46s %8.3f s %8.3f s  ratio %.2f  (%s)\n", n, o, r, o / r, t }'
}

oursSign=$(seconds "$VARU" sign app.apk --ks k.jks --ks-key-alias bench --ks-pass pass:storepass1 --out out)
theirsSign=$(seconds apksigner sign --ks k.jks --ks-pass pass:storepass1 --out theirs.apk app.apk)
row "varu sign vs apksigner sign, 50 MB" "$oursSign" "$theirsSign" "target <= 0.15"
signed=out/app_signed_zipalign.apk
"$VARU" verify "$signed" >/dev/null
oursVerify=$(seconds "$VARU" verify "$signed")
theirsVerify=$(seconds apksigner verify "$signed")
row "varu verify vs apksigner verify, 50 MB" "$oursVerify" "$theirsVerify" "target <= 0.25"
