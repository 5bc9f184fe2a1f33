# Authenticode signatures for the Windows programs of a release. Sourced by
# scripts/release.sh and by the signing test (tests/release).
#
# The key comes from the environment: MOXI_SIGN_PKCS12 names a PKCS#12 file
# (the certificate, its chain and the private key), MOXI_SIGN_PASSWORD_FILE
# a file holding its password. osslsigncode reads the password from that
# file itself (-readpass): it is never on a command line, where any user
# sees it in the process list, nor in a log.
#
# MOXI_SIGN_TIMESTAMP_URL, when set, names an RFC 3161 time-stamping server
# that vouches for the time of each signature. Without a time stamp a
# signature is judged against the day it is checked: once the certificate
# expires (after one to three years) every release signed with it shows as
# not valid. With one it stays valid for as long as the time stamp does.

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
# release can be rebuilt bit for bit by whoever holds the key. With
# MOXI_SIGN_TIMESTAMP_URL the server time-stamps each signature; the time
# stamp differs from one signing to the next, so only the programs under
# the signatures can be compared then (comparable_release).
#   sign_programs FILE.exe...
sign_programs() {
  local program signed output
  local time_args=()
  [ -z "${SOURCE_DATE_EPOCH:-}" ] || time_args=(-time "$SOURCE_DATE_EPOCH")
  [ -z "${MOXI_SIGN_TIMESTAMP_URL:-}" ] || time_args+=(-ts "$MOXI_SIGN_TIMESTAMP_URL")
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

# A release's dist/ folder as two builds of it can be compared when their
# programs carry time-stamped signatures: every file as it is, except that
# each zip is unpacked (NAME.zip.d/) with the signatures of its programs
# removed, which gives back the unsigned programs exactly, beside its list
# of members (NAME.zip.members: order, modes, times, names; not the sizes,
# which the signatures change); SHA256SUMS is left out, since it lists the
# signed zip.
#   comparable_release DIST OUT
comparable_release() {
  local dist="$1" out="$2" file name program
  rm -rf -- "$out"
  mkdir -p -- "$out"
  for file in "$dist"/*; do
    name="${file##*/}"
    case "$name" in
      SHA256SUMS) ;;
      *.zip)
        unzip -q -d "$out/$name.d" "$file"
        zipinfo "$file" | awk 'NR > 2 && /^[-dl]/ { $4 = ""; print }' >"$out/$name.members"
        while IFS= read -r -d '' program; do
          osslsigncode remove-signature -in "$program" -out "$program.unsigned" >/dev/null 2>&1 || {
            echo "osslsigncode could not remove the signature of ${program#"$out"/}" >&2
            return 1
          }
          mv -f -- "$program.unsigned" "$program"
        done < <(find "$out/$name.d" -type f -name '*.exe' -print0)
        ;;
      *) cp -p -- "$file" "$out/$name" ;;
    esac
  done
}
