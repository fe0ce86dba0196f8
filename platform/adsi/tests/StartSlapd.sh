#!/bin/bash
# Starts a private slapd for the directory tests: its own configuration and
# database in STATE_DIR, loaded from the test LDIF, listening on loopback
# ports: one plays the domain's LDAP server (with StartTLS), one its global
# catalog, one speaks ldaps with a certificate of a test CA
# (STATE_DIR/tls/ca.pem). Writes STATE_DIR/ports with LDAP_PORT, GC_PORT,
# LDAPS_PORT and CLOSED_PORT (a port nothing listens on). No system service
# is used or changed.
#
#   StartSlapd.sh STATE_DIR DIRECTORY_LDIF SCHEMA
#
# SCHEMA is a schema file of slapd.conf, or a schema entry of cn=config
# (.ldif, such as the shipped scripts/ldap/ordanza-schema.ldif), which is
# turned into the former.
set -euo pipefail
state=$1
ldif=$2
schema=$3

slapd=$(command -v slapd || echo /usr/sbin/slapd)
slapadd=$(command -v slapadd || echo /usr/sbin/slapadd)
[ -x "$slapd" ] && [ -x "$slapadd" ] || { echo "slapd is not installed (scripts/setup.sh)" >&2; exit 1; }

# Only the slapd started with this state's configuration is ever stopped.
ours() { tr '\0' ' ' 2>/dev/null < "/proc/$1/cmdline" | grep -q -- "$state/slapd.conf"; }

# A slapd left over from an interrupted run goes first.
if [ -f "$state/slapd.pid" ]; then
  old=$(cat "$state/slapd.pid")
  if ours "$old"; then kill "$old" 2>/dev/null || true; sleep 1; fi
fi
rm -rf "$state"
mkdir -p "$state/db" "$state/tls"

if [[ $schema == *.ldif ]]; then
  # Folded lines joined, then each definition as slapd.conf writes it.
  awk '/^#/ { next } /^ / { line = line substr($0, 2); next } { if (line != "") print line; line = $0 }
       END { if (line != "") print line }' "$schema" |
    sed -n -e 's/^olcAttributeTypes: /attributetype /p' -e 's/^olcObjectClasses: /objectclass /p' > "$state/schema.conf"
  schema=$state/schema.conf
fi

# A test CA and a server certificate for 127.0.0.1.
tls=$state/tls
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Directory Test CA" \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$tls/server.ext"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
  -days 2 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null

cat > "$state/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
include $schema
pidfile $state/slapd.pid
argsfile $state/slapd.args
TLSCACertificateFile $tls/ca.pem
TLSCertificateFile $tls/server.pem
TLSCertificateKeyFile $tls/server.key
modulepath /usr/lib/ldap
moduleload back_mdb
# Idle connections are dropped soon, as a domain controller drops them after
# a while, so that the tests see a kept connection die.
idletimeout 1
# Searches from the empty base go to the domain, as a global catalog's do.
defaultsearchbase "DC=corp,DC=example"
database mdb
maxsize 10485760
suffix "DC=corp,DC=example"
directory $state/db
access to attrs=userPassword by anonymous auth by * none
access to * by * read
CONF

"$slapadd" -q -f "$state/slapd.conf" -l "$ldif"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

for attempt in $(seq 1 20); do
  port=$((20000 + (RANDOM * 7 + attempt * 97) % 40000))
  if listening "$port" || listening $((port + 1)) || listening $((port + 2)) || listening $((port + 3)); then
    continue
  fi
  "$slapd" -h "ldap://127.0.0.1:$port/ ldap://127.0.0.1:$((port + 1))/ ldaps://127.0.0.1:$((port + 2))/" \
    -f "$state/slapd.conf" || continue
  for wait in $(seq 1 50); do
    if ldapsearch -x -H "ldap://127.0.0.1:$port" -b "" -s base -LLL namingContexts >/dev/null 2>&1 &&
       ldapsearch -x -H "ldap://127.0.0.1:$((port + 1))" -b "" -s base -LLL namingContexts >/dev/null 2>&1; then
      printf 'LDAP_PORT=%s\nGC_PORT=%s\nLDAPS_PORT=%s\nCLOSED_PORT=%s\n' \
        "$port" $((port + 1)) $((port + 2)) $((port + 3)) > "$state/ports"
      echo "slapd $(cat "$state/slapd.pid") on 127.0.0.1:$port and :$((port + 1))"
      exit 0
    fi
    sleep 0.2
  done
  if [ -f "$state/slapd.pid" ] && ours "$(cat "$state/slapd.pid")"; then
    kill "$(cat "$state/slapd.pid")" 2>/dev/null || true
  fi
  sleep 0.5
done
echo "slapd did not start" >&2
exit 1
