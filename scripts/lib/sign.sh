# Authenticode signatures for the Windows programs of a release. Sourced by
# scripts/release.sh and by the signing test (tests/release).
#
# The key comes from the environment: MOXI_SIGN_PKCS12 names a PKCS#12 file
# (the certificate, its chain and the private key), MOXI_SIGN_PASSWORD_FILE
# a file holding its password. osslsigncode reads the password from that
# file itself (-readpass): it is never on a command line, where any user
# sees it in the process list, nor in a log.

# True when a key is given; fails when only one of the two is set.
signing_requested() {
  if [ -z "${MOXI_SIGN_PKCS12:-}" ] && [ -z "${MOXI_SIGN_PASSWORD_FILE:-}" ]; then
    return 1
  fi
  if [ -z "${MOXI_SIGN_PKCS12:-}" ] || [ -z "${MOXI_SIGN_PASSWORD_FILE:-}" ]; then
    echo "signing needs both MOXI_SIGN_PKCS12 and MOXI_SIGN_PASSWORD_FILE" >&2
    exit 2
  fi
  [ -r "$MOXI_SIGN_PKCS12" ] || { echo "MOXI_SIGN_PKCS12: cannot read $MOXI_SIGN_PKCS12" >&2; exit 2; }
  [ -r "$MOXI_SIGN_PASSWORD_FILE" ] ||
    { echo "MOXI_SIGN_PASSWORD_FILE: cannot read $MOXI_SIGN_PASSWORD_FILE" >&2; exit 2; }
}

# Signs each program in place: SHA-256, and as signing time
# SOURCE_DATE_EPOCH when it is set, so that one key signs one program the
# same way every time (an RSA signature has no random part) and a signed
# release can be rebuilt bit for bit by whoever holds the key. No time stamp
# server: the signature does not depend on a third party's clock.
#   sign_programs FILE.exe...
sign_programs() {
  local program signed output
  local time_args=()
  [ -z "${SOURCE_DATE_EPOCH:-}" ] || time_args=(-time "$SOURCE_DATE_EPOCH")
  for program in "$@"; do
    signed="$program.signed"
    if ! output="$(osslsigncode sign -pkcs12 "$MOXI_SIGN_PKCS12" -readpass "$MOXI_SIGN_PASSWORD_FILE" \
                     -h sha256 "${time_args[@]}" -in "$program" -out "$signed" 2>&1)"; then
      rm -f -- "$signed"
      printf '%s\n' "$output" >&2
      echo "osslsigncode could not sign $program" >&2
      return 1
    fi
    chmod --reference="$program" "$signed"
    mv -f -- "$signed" "$program"
  done
}
