#!/usr/bin/env bash
# The release's signing (scripts/lib/sign.sh) on a copy of the built exe,
# with a throw-away certificate made here by openssl:
#   - the signed exe passes `osslsigncode verify` against that certificate,
#     and the password is in no output;
#   - the same key and SOURCE_DATE_EPOCH sign it the same way twice, and
#     taking the signature off gives back the unsigned exe byte for byte
#     (what a player compares with a build of their own);
#   - one byte changed in the signed exe fails the verification;
#   - the signed exe still runs under Wine: its --help shows the usage, in
#     a box (a GUI program has no console), and once that is answered it
#     ends as it does unsigned.
#
#   tests/release/signing-under-wine.sh path/to/moxi-installer.exe
# Runs inside scripts/lib/wine-session.sh (a display and a Wine session).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine_run="$root/scripts/lib/wine-run.sh"
source "$root/scripts/lib/sign.sh"

exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The throw-away signer: a self-signed code-signing certificate, RSA as
# code-signing keys are, in a PKCS#12 file with a password.
password="moxi-test-$RANDOM$RANDOM"
printf '%s\n' "$password" >"$work/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=MOXI Installer test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
  -passout "file:$work/password"
export MOXI_SIGN_PKCS12="$work/signer.p12" MOXI_SIGN_PASSWORD_FILE="$work/password"
export SOURCE_DATE_EPOCH=1781609395

signed="$work/moxi-installer.exe"
again="$work/again.exe"
cp "$exe" "$signed"
cp "$exe" "$again"
signing_requested || fail "signing_requested: false with both variables set"
output="$(sign_programs "$signed" 2>&1)" || fail "sign_programs failed: $output"
sign_programs "$again" >/dev/null 2>&1 || fail "sign_programs failed the second time"
if grep -qF "$password" <<<"$output"; then fail "the password is in the signing's output"; fi

if osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" >"$work/verify.txt" 2>&1; then
  echo "signed: verified against the test certificate ($(grep -m1 'Signer.*Subject\|Subject:' "$work/verify.txt" | sed 's/^[[:space:]]*//'))"
else
  cat "$work/verify.txt"
  fail "the signed exe does not verify"
fi
cmp -s "$signed" "$exe" && fail "sign_programs left the exe unsigned"
cmp -s "$signed" "$again" || fail "the same key and SOURCE_DATE_EPOCH signed the exe in two ways"
osslsigncode remove-signature -in "$signed" -out "$work/unsigned.exe" >/dev/null 2>&1 ||
  fail "osslsigncode remove-signature failed"
cmp -s "$work/unsigned.exe" "$exe" || fail "without its signature the exe is not the unsigned one"

# One byte of the program's code, a third into the file (the signature lies
# at the end), changed.
changed="$work/changed.exe"
cp "$signed" "$changed"
offset=$(($(stat -c %s "$exe") / 3))
python3 -c 'import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 0xFF]))' "$changed" "$offset"
cmp -s "$changed" "$signed" && fail "the byte at $offset did not change"
if osslsigncode verify -CAfile "$work/cert.pem" -in "$changed" >/dev/null 2>&1; then
  fail "a signed exe with one byte changed (at $offset) still verifies"
else
  echo "changed: one byte at $offset, the verification fails"
fi

# Under Wine: the usage box, answered; then the same end as unsigned.
window() {
  timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
run_help() {
  local program="$1" pid box status=0
  (cd "$work" && exec "$wine_run" "$program" --help) </dev/null >/dev/null 2>&1 &
  pid=$!
  box=$(window "moxi-installer")
  if [ -z "$box" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "no usage box"
    return
  fi
  xdotool windowfocus --sync "$box" key Return
  timeout 30 tail --pid="$pid" -f /dev/null || true
  wait "$pid" || status=$?
  echo "status $status"
}
# The same name as the signed one: the box's title is the program's name.
mkdir "$work/unsigned"
cp "$exe" "$work/unsigned/moxi-installer.exe"
unsigned_end="$(run_help "$work/unsigned/moxi-installer.exe")"
signed_end="$(run_help "$signed")"
echo "--help under Wine: unsigned: $unsigned_end; signed: $signed_end"
[ "$unsigned_end" != "no usage box" ] || fail "the unsigned exe showed no usage box under Wine"
[ "$signed_end" = "$unsigned_end" ] || fail "the signed exe ended otherwise under Wine: $signed_end"

exit "$failures"
