#!/usr/bin/env bash
# The release's time-stamped signing (scripts/lib/sign.sh) on a small
# Windows program, against a time-stamping server of this test's own on
# 127.0.0.1 (openssl answers the RFC 3161 requests behind a tiny HTTP
# responder), with a code-signing certificate that expires a few seconds
# after signing:
#   - with MOXI_SIGN_TIMESTAMP_URL the signature holds a time stamp, and
#     once the certificate has expired it still verifies; the same program
#     signed without one no longer does;
#   - without the variable the signing is as before: no time stamp, the
#     same bytes every time;
#   - two time-stamped signings differ, and what --verify compares (the
#     release with its programs' signatures removed) is the same; one
#     changed byte in a program shows there.
#
#   tests/release/timestamped-signing.sh
# Needs x86_64-w64-mingw32-gcc, osslsigncode, openssl and python3; ends
# with 77 (skipped) without them.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/lib/sign.sh"

for tool in osslsigncode openssl python3 zip unzip; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
cc=""
for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc; do
  if command -v "$tool" >/dev/null; then cc="$tool"; break; fi
done
[ -n "$cc" ] || { echo "skipped: no x86_64-w64-mingw32-gcc"; exit 77; }

work="$(mktemp -d)"
server=""
cleanup() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
cd "$work"

# The program: any small PE will do.
printf 'int main(void) { return 0; }\n' >program.c
"$cc" -O2 -s -o program.exe program.c

# A throw-away authority: its root, a time-stamping certificate for the
# server and a code-signing certificate valid from a minute ago for
# $validity seconds more (openssl ca takes exact times; req -x509 only days).
validity=20
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=MOXI Installer test root" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout root.key -out root.pem 2>/dev/null
mkdir issued
: >index.txt
cat >authority.cnf <<EOF
[ca]
default_ca = test_ca
[test_ca]
dir = $work
database = \$dir/index.txt
new_certs_dir = \$dir/issued
certificate = \$dir/root.pem
private_key = \$dir/root.key
rand_serial = yes
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[code_signing]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
[time_stamping]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping

[tsa]
default_tsa = test_tsa
[test_tsa]
dir = $work
serial = \$dir/tsa-serial
signer_cert = \$dir/tsa.pem
certs = \$dir/root.pem
signer_key = \$dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 >tsa-serial
issue() { # NAME EXTENSIONS START END
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=MOXI Installer test $1" \
    -keyout "$1.key" -out "$1.csr" 2>/dev/null
  openssl ca -batch -config authority.cnf -extensions "$2" -startdate "$3" -enddate "$4" \
    -in "$1.csr" -out "$1.pem" 2>/dev/null
}
utc() { date -u -d "@$1" +%Y%m%d%H%M%SZ; }
now=$(date +%s)
issue tsa time_stamping "$(utc $((now - 60)))" "$(utc $((now + 86400)))"
issue signer code_signing "$(utc $((now - 60)))" "$(utc $((now + validity)))"
expires=$((now + validity))
password="moxi-test-$RANDOM$RANDOM"
printf '%s\n' "$password" >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile root.pem -out signer.p12 -passout file:password
export MOXI_SIGN_PKCS12="$work/signer.p12" MOXI_SIGN_PASSWORD_FILE="$work/password"
export SOURCE_DATE_EPOCH="$now"

# The time-stamping server: each POST is a request for openssl ts -reply.
cat >tsa.py <<'EOF'
import http.server, itertools, subprocess, sys
config, port_file = sys.argv[1], sys.argv[2]
count = itertools.count()
class TimeStamping(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = "query-%d.tsq" % next(count)
        with open(query, "wb") as f:
            f.write(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query,
                                "-out", "/dev/stdout"], capture_output=True)
        if reply.returncode != 0 or not reply.stdout:
            sys.stderr.write(reply.stderr.decode())
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)
    def log_message(self, *args):
        pass
with http.server.HTTPServer(("127.0.0.1", 0), TimeStamping) as httpd:
    with open(port_file, "w") as f:
        f.write(str(httpd.server_address[1]))
    httpd.serve_forever()
EOF
python3 tsa.py "$work/authority.cnf" "$work/port" 2>tsa.log &
server=$!
for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || { cat tsa.log; echo "FAILED: the time-stamping server did not start"; exit 1; }
url="http://127.0.0.1:$(cat port)"

verify() { osslsigncode verify -CAfile root.pem -TSA-CAfile root.pem -in "$1" >"$1.verify.txt" 2>&1; }
has_time_stamp() { grep -q 'Timestamp Server Signature verification: ok' "$1.verify.txt"; }

# Two time-stamped signings and two without, while the certificate is valid.
for name in stamped again plain plain-again; do cp program.exe "$name.exe"; done
output="$(MOXI_SIGN_TIMESTAMP_URL="$url" sign_programs stamped.exe 2>&1)" ||
  fail "sign_programs with a time stamp failed: $output"
sleep 1 # another second, another time stamp
MOXI_SIGN_TIMESTAMP_URL="$url" sign_programs again.exe >/dev/null 2>&1 || fail "the second time-stamped signing failed"
(unset MOXI_SIGN_TIMESTAMP_URL; sign_programs plain.exe plain-again.exe) >/dev/null 2>&1 ||
  fail "sign_programs without a time stamp failed"
signed_at=$(date +%s)
if grep -qF "$password" <<<"$output"; then fail "the password is in the signing's output"; fi
[ "$signed_at" -lt "$expires" ] ||
  { echo "FAILED: signing took longer than the certificate's $validity seconds; nothing to check"; exit 1; }

for name in stamped plain; do
  verify "$name.exe" || { cat "$name.exe.verify.txt"; fail "$name.exe does not verify while its certificate is valid"; }
done
has_time_stamp stamped.exe || { cat stamped.exe.verify.txt; fail "the time-stamped signature holds no time stamp"; }
if has_time_stamp plain.exe; then fail "the signature without MOXI_SIGN_TIMESTAMP_URL holds a time stamp"; fi
cmp -s plain.exe plain-again.exe || fail "without a time stamp one key signed the program in two ways"
cmp -s stamped.exe again.exe && fail "two time-stamped signatures are the same bytes (the time stamp is missing?)"
osslsigncode remove-signature -in stamped.exe -out stamped-removed.exe >/dev/null 2>&1 ||
  fail "osslsigncode remove-signature failed"
cmp -s stamped-removed.exe program.exe || fail "without its time-stamped signature the program is not the unsigned one"

# What release.sh --verify compares: the releases with their programs'
# signatures removed. Two releases of the same program, each time-stamped
# on its own, are the same; one with a changed byte is not.
make_release() { # FOLDER PROGRAM
  mkdir -p "$1/stage/moxi-installer-1.0-windows-x64" "$1/dist"
  cp "$2" "$1/stage/moxi-installer-1.0-windows-x64/moxi-installer.exe"
  printf 'read me\n' >"$1/stage/moxi-installer-1.0-windows-x64/README.txt"
  find "$1/stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$1/stage" && TZ=UTC zip -q -X -r "../dist/moxi-installer-1.0-windows-x64.zip" .)
  printf 'the Linux archive\n' >"$1/dist/moxi-installer-1.0-linux-x86_64.tar.gz"
  (cd "$1/dist" && sha256sum ./* >SHA256SUMS)
}
cp program.exe changed.exe
printf '\x01' | dd of=changed.exe bs=1 seek=$(($(stat -c %s program.exe) / 3)) conv=notrunc status=none
MOXI_SIGN_TIMESTAMP_URL="$url" sign_programs changed.exe >/dev/null 2>&1 || fail "signing the changed program failed"
make_release first stamped.exe
make_release second again.exe
make_release third changed.exe
# The archives' times would differ from run to run too; release.sh sets them.
touch -d "@$SOURCE_DATE_EPOCH" first/dist/* second/dist/* third/dist/*
for name in first second third; do comparable_release "$name/dist" "$name/comparable"; done
diff -r first/dist second/dist >/dev/null && fail "the two time-stamped releases are the same bytes"
diff -r first/comparable second/comparable ||
  fail "two time-stamped releases of the same program differ with their signatures removed"
diff -r first/comparable third/comparable >/dev/null &&
  fail "a changed program is the same as the first with the signatures removed"

# Once the certificate has expired: the time stamp vouches that it was
# valid when it signed; without one the signature is judged against today.
wait_for=$((expires - $(date +%s) + 2))
[ "$wait_for" -le 0 ] || sleep "$wait_for"
if verify stamped.exe; then
  echo "after the certificate's end: the time-stamped signature verifies"
else
  cat stamped.exe.verify.txt
  fail "the time-stamped signature does not verify once its certificate has expired"
fi
if verify plain.exe; then
  cat plain.exe.verify.txt
  fail "the signature without a time stamp still verifies once its certificate has expired (the test shows nothing)"
else
  echo "after the certificate's end: the signature without a time stamp fails"
fi

exit "$failures"
