#!/usr/bin/env bash
# A throwaway code-signing certificate for the tests, in FOLDER: an
# authority made for it (authority.pem; its key is thrown away at once), and
# the publisher's certificate (publisher.pem) and RSA key (publisher.key),
# valid for two days, as a certificate authority issues them for
# Authenticode (extended key usage codeSigning).
#   usage: tests/throwaway_authenticode.sh FOLDER
set -euo pipefail
folder=$1
authority_key=$(mktemp)
trap 'rm -f "$authority_key" "$folder/publisher.csr"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$authority_key" -out "$folder/authority.pem" -days 2 \
    -subj '/CN=landscape test authority' -addext 'basicConstraints=critical,CA:TRUE' \
    -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$folder/publisher.key" -out "$folder/publisher.csr" \
    -subj '/CN=landscape test publisher' 2>/dev/null
openssl x509 -req -in "$folder/publisher.csr" -CA "$folder/authority.pem" -CAkey "$authority_key" \
    -set_serial 1 -days 2 -out "$folder/publisher.pem" -extfile <(printf '%s\n' \
    'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature' 'extendedKeyUsage=codeSigning') 2>/dev/null
