#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (osslsigncode), with
# the certificate and key of the PKCS#12 file in TESSERA_SIGN_PFX and its
# password in TESSERA_SIGN_PASSWORD (may be empty). TESSERA_SIGN_TIMESTAMP,
# when set, is the address of an RFC 3161 time-stamping server.
#
#   sign.sh FILE
set -euo pipefail
file="$1"
: "${TESSERA_SIGN_PFX:?TESSERA_SIGN_PFX names the PKCS#12 file with the signing certificate}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The password goes through a private file, never the command line.
(umask 077 && printf '%s' "${TESSERA_SIGN_PASSWORD:-}" >"$work/password")
timestamp=()
if [ -n "${TESSERA_SIGN_TIMESTAMP:-}" ]; then timestamp=(-ts "$TESSERA_SIGN_TIMESTAMP"); fi
osslsigncode sign -pkcs12 "$TESSERA_SIGN_PFX" -readpass "$work/password" -h sha256 \
  -n "Tessera" -i "https://tessera.mirefold.com/" "${timestamp[@]}" \
  -in "$file" -out "$work/signed" >/dev/null
cat "$work/signed" >"$file"
