#!/usr/bin/env bash
# Signing with a key in a token (SoftHSM 2 through its PKCS#11 module) against the same kind
# of key in a keystore, as a user runs them: varu sign of one 50 MB APK (one stored random
# asset), and varu pack of 200 channels of a real-world-shaped 3 MB APK (1,200 deflated
# entries), each a process started cold, best of three. One line per figure.
#   bench/tokensign.sh [VARU]    VARU defaults to build-bench/bin/varu
set -euo pipefail
cd "$(dirname "$0")/.."
VARU=$(realpath "${1:-build-bench/bin/varu}")
MODULE=/usr/lib/softhsm/libsofthsm2.so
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
for i in $(seq -w 1 1200); do head -c 2400 /dev/urandom | base64 >"many/assets/f$i.txt"; done
aapt package -M many/AndroidManifest.xml -A many/assets -I $framework -F many.apk >/dev/null

# The keystore's key and a token's key, both RSA 2048.
keytool -genkeypair -keystore k.jks -storetype JKS -storepass storepass1 -keypass storepass1 \
  -alias bench -keyalg RSA -keysize 2048 -validity 10000 -dname CN=bench >/dev/null 2>&1
mkdir tokens
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$PWD/tokens" >softhsm2.conf
export SOFTHSM2_CONF=$PWD/softhsm2.conf PKCS11_MODULE_PATH=$MODULE
softhsm2-util --init-token --free --label bench --pin 1234 --so-pin 5678 >/dev/null
pkcs11-tool --module $MODULE --token-label bench --login --pin 1234 --keypairgen \
  --key-type rsa:2048 --label bench --id 01 --usage-sign --sensitive >/dev/null
openssl req -new -x509 -days 3650 -subj /CN=bench -engine pkcs11 -keyform engine \
  -key 'pkcs11:token=bench;object=bench;type=private;pin-value=1234' -out token.pem \
  >/dev/null 2>&1

keystore=(--ks k.jks --ks-key-alias bench --ks-pass pass:storepass1)
token=(--pkcs11-module $MODULE --pkcs11-key 'pkcs11:token=bench;object=bench' --cert token.pem
  --ks-pass pass:1234)

seconds() { # the wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
clean() { rm -rf out && mkdir out; }
sign() { "$VARU" sign big.apk --out out "$@"; }
pack() { "$VARU" pack many.apk --name UMENG_CHANNEL --channels "$(seq -s';' -f 'ch%g' 200);" \
  --out out "$@"; }

clean
sign "${keystore[@]}" >/dev/null 2>&1 # the source in the page cache
for what in sign pack; do
  withKeystore= withToken=
  for _ in 1 2 3; do
    clean
    withKeystore=$(least "$withKeystore" "$(seconds $what "${keystore[@]}")")
    clean
    withToken=$(least "$withToken" "$(seconds $what "${token[@]}")")
    ls out | grep -c signed_zipalign | grep -qx "$([ $what = sign ] && echo 1 || echo 200)" \
      || { echo "!! varu $what with the token key failed" >&2; exit 1; }
  done
  label=$([ $what = sign ] && echo "varu sign, one 50 MB APK" || echo "varu pack, 200 channels of the 3 MB APK")
  printf '%s: keystore key %.2f s, token key %.2f s\n' "$label" "$withKeystore" "$withToken"
done
