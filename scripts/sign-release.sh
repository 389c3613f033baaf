#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares and signs what Wharvel's updater reads (docs/updates.md, "Signing a release").
# Needs OpenSSL 3 and coreutils. The private key never leaves the machine this runs on.
#
#   sign-release.sh public-key KEY.pem
#       prints the base64 public key, the value of WHARVEL_UPDATE_PUBLIC_KEY
#   sign-release.sh enclosure PACKAGE
#       prints the enclosure attributes the feed needs for PACKAGE:
#       length="<bytes>" wharvel:sha256="<hex>"
#   sign-release.sh feed KEY.pem FEED.xml
#       writes FEED.xml.sig, the feed's detached Ed25519 signature (base64), after checking it
#       against the key's public half. Sign the feed exactly as it is uploaded: any later
#       change, even of white space, makes the updater refuse it.
set -euo pipefail

usage() {
  sed -n '4,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

die() {
  echo "sign-release.sh: $*" >&2
  exit 1
}

# The updater refuses feeds larger than this (maxUpdateFeedBytes).
max_feed_bytes=$((1024 * 1024))

[ $# -ge 1 ] || usage
command="$1"
shift

case "$command" in
  public-key)
    [ $# -eq 1 ] || usage
    # An Ed25519 public key's DER form ends with the 32 raw key bytes.
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
    ;;
  enclosure)
    [ $# -eq 1 ] || usage
    [ -f "$1" ] || die "$1 is not a file"
    length=$(stat -c %s -- "$1")
    digest=$(sha256sum -- "$1" | cut -d ' ' -f 1)
    echo "length=\"$length\" wharvel:sha256=\"$digest\""
    ;;
  feed)
    [ $# -eq 2 ] || usage
    key="$1"
    feed="$2"
    [ -f "$feed" ] || die "$feed is not a file"
    [ "$(stat -c %s -- "$feed")" -le "$max_feed_bytes" ] ||
      die "$feed is larger than 1 MiB; the updater would refuse it"
    ! grep -q '<!DOCTYPE' -- "$feed" || die "$feed has a DOCTYPE; the updater would refuse it"
    work=$(mktemp -d)
    trap 'rm -rf -- "$work"' EXIT
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$feed" -out "$work/signature"
    openssl pkey -in "$key" -pubout -out "$work/public.pem"
    openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$feed" \
      -sigfile "$work/signature" > /dev/null || die "the new signature does not verify"
    base64 -w0 "$work/signature" > "$work/feed.sig"
    echo >> "$work/feed.sig"
    mv -- "$work/feed.sig" "$feed.sig"
    echo "$feed.sig"
    ;;
  *)
    usage
    ;;
esac
