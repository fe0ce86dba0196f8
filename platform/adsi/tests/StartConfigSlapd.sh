#!/bin/bash
# Starts a private slapd configured as Debian's own is: cn=config with the
# core, cosine, nis and inetorgperson schemas, managed by root over ldapi with
# SASL EXTERNAL (here the identity of the user who runs the test), and a
# database for SUFFIX that holds only the domain's entry, with its own
# administrator cn=admin,SUFFIX (root may read the data, not change it) and
# Debian's access rules. The administrator's password is in
# STATE_DIR/admin.secret. It listens on a socket in STATE_DIR and on a
# loopback port; STATE_DIR/ports gets LDAP_PORT, LDAPI_URI and ADMIN_DN.
# Nothing of the system's slapd is used or changed.
#
#   StartConfigSlapd.sh STATE_DIR SUFFIX
set -euo pipefail
state=$1
suffix=$2

slapd=$(command -v slapd || echo /usr/sbin/slapd)
slapadd=$(command -v slapadd || echo /usr/sbin/slapadd)
[ -x "$slapd" ] && [ -x "$slapadd" ] || { echo "slapd is not installed (scripts/setup.sh)" >&2; exit 1; }

rm -rf "$state"
mkdir -p "$state/config" "$state/db"
admin="gidNumber=$(id -g)+uidNumber=$(id -u),cn=peercred,cn=external,cn=auth"
dataAdmin="cn=admin,$suffix"
password=$(head -c 18 /dev/urandom | base64)
(umask 077; printf '%s' "$password" > "$state/admin.secret")
cat > "$state/config.ldif" <<CONF
dn: cn=config
objectClass: olcGlobal
cn: config
olcPidFile: $state/slapd.pid
olcArgsFile: $state/slapd.args

dn: cn=module{0},cn=config
objectClass: olcModuleList
cn: module{0}
olcModulePath: /usr/lib/ldap
olcModuleLoad: back_mdb

dn: cn=schema,cn=config
objectClass: olcSchemaConfig
cn: schema

include: file:///etc/ldap/schema/core.ldif
include: file:///etc/ldap/schema/cosine.ldif
include: file:///etc/ldap/schema/nis.ldif
include: file:///etc/ldap/schema/inetorgperson.ldif

dn: olcDatabase={-1}frontend,cn=config
objectClass: olcDatabaseConfig
objectClass: olcFrontendConfig
olcDatabase: {-1}frontend
olcAccess: {0}to * by dn.exact=$admin manage by * break
olcAccess: {1}to dn.exact="" by * read
olcAccess: {2}to dn.base="cn=Subschema" by * read

dn: olcDatabase={0}config,cn=config
objectClass: olcDatabaseConfig
olcDatabase: {0}config
olcAccess: {0}to * by dn.exact=$admin manage by * break

dn: olcDatabase={1}mdb,cn=config
objectClass: olcDatabaseConfig
objectClass: olcMdbConfig
olcDatabase: {1}mdb
olcSuffix: $suffix
olcDbDirectory: $state/db
olcDbMaxSize: 10485760
olcRootDN: $dataAdmin
olcRootPW: $(slappasswd -s "$password")
olcAccess: {0}to attrs=userPassword by self write by anonymous auth by * none
olcAccess: {1}to attrs=shadowLastChange by self write by * read
olcAccess: {2}to * by * read
CONF
"$slapadd" -q -n 0 -F "$state/config" -l "$state/config.ldif"
# The domain's entry, as Debian's installation of slapd makes it.
domain=$(printf '%s' "$suffix" | sed -e 's/^[dD][cC]=\([^,]*\).*/\1/')
printf 'dn: %s\nobjectClass: top\nobjectClass: dcObject\nobjectClass: organization\no: %s\ndc: %s\n' \
  "$suffix" "$domain" "$domain" | "$slapadd" -q -n 1 -F "$state/config"

socket=$state/ldapi
ldapi="ldapi://$(printf '%s' "$socket" | sed -e 's/%/%25/g' -e 's|/|%2F|g' -e 's/ /%20/g')"
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for attempt in $(seq 1 20); do
  port=$((20000 + (RANDOM * 7 + attempt * 97) % 40000))
  listening "$port" && continue
  "$slapd" -h "$ldapi ldap://127.0.0.1:$port/" -F "$state/config" || continue
  for wait in $(seq 1 50); do
    if ldapsearch -x -H "ldap://127.0.0.1:$port" -b "" -s base -LLL namingContexts >/dev/null 2>&1; then
      printf 'LDAP_PORT=%s\nLDAPI_URI=%s\nADMIN_DN=%s\n' "$port" "$ldapi" "$dataAdmin" > "$state/ports"
      echo "slapd $(cat "$state/slapd.pid") on 127.0.0.1:$port and $ldapi"
      exit 0
    fi
    sleep 0.2
  done
  [ -f "$state/slapd.pid" ] && kill "$(cat "$state/slapd.pid")" 2>/dev/null || true
  sleep 0.5
done
echo "slapd did not start" >&2
exit 1
