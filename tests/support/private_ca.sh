#!/bin/sh
# private_ca.sh DIR: a certificate authority made here and now (DIR/ca.pem, DIR/ca.key), and a
# server certificate it signed for 127.0.0.1 and localhost (DIR/cert.pem, DIR/key.pem); for the
# same key, one it signed for another host only (DIR/wrong-name.pem) and one that expired
# yesterday (DIR/expired.pem). Nothing outside DIR is read or changed; the machine's trust
# store knows none of it.
set -eu
d=$1
curve="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $curve -keyout "$d/ca.key" -out "$d/ca.pem" -days 2 \
  -subj "/CN=Quilloras test CA" 2>/dev/null
openssl req $curve -keyout "$d/key.pem" -out "$d/cert.csr" -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  >"$d/ext.cnf"
openssl x509 -req -in "$d/cert.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
  -out "$d/cert.pem" -days 2 -extfile "$d/ext.cnf" 2>/dev/null
printf 'subjectAltName=DNS:other.quilloras.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  >"$d/ext-other.cnf"
openssl x509 -req -in "$d/cert.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
  -out "$d/wrong-name.pem" -days 2 -extfile "$d/ext-other.cnf" 2>/dev/null
openssl x509 -req -in "$d/cert.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
  -out "$d/expired.pem" -days -1 -extfile "$d/ext.cnf" 2>/dev/null
chmod 644 "$d/wrong-name.pem" "$d/expired.pem" "$d/ca.pem" "$d/cert.pem" "$d/key.pem"
