#!/bin/bash
# The main job on the embedded default: installs what is needed, builds the
# installation folder build/bin, puts the sample footer templates and the
# embedded directory into it, switches on the personal signature for local
# senders writing to outside recipients, registers the sink with the SMTP
# service, delivers a sample message through it and shows the result.
# Run it again at will: every step leaves the same state.
set -euo pipefail
cd "$(dirname "$0")/.."

BIN=build/bin
SAMPLE=scripts/sample
OUT=build/main-job
SENDER=anna@example.com
SENDER_DN="CN=Anna Kowalska,OU=Users,DC=example,DC=com"
RECIPIENT=bob@example.org

step() { printf '\n== %s\n' "$*"; }

# Copies a file into the installation under a temporary name and renames it
# into place, so a program reading it meanwhile sees the old or the new file.
install_file() {
  local source=$1 target=$2
  if cmp -s "$source" "$target"; then
    echo "up to date: $target"
    return
  fi
  mkdir -p "$(dirname "$target")"
  cp "$source" "$target.new.$$"
  mv -f "$target.new.$$" "$target"
  echo "installed:  $target"
}

step "Installing the Debian packages (scripts/setup.sh)"
bash scripts/setup.sh

step "Building into $BIN (scripts/build.sh)"
bash scripts/build.sh

step "Laying out the installation folder $BIN"
# The templates of all four sample rules, so that any of them can be enabled.
for file in "$SAMPLE"/Templates/Sample*.txt "$SAMPLE"/Templates/Sample*.html "$SAMPLE"/Data/directory.ldif; do
  install_file "$file" "$BIN/${file#"$SAMPLE"/}"
done

step "Footer rules: the personal signature for internal senders and external recipients"
"$BIN/KvOrdzSettingsTool" enable 2 --senders=internal --recipients=external

step "Registering the sink with the SMTP service"
"$BIN/KvSmtpSvc" register "$BIN/KvOrdzSink.so"
echo "Bindings of the sink in $BIN/register.log: $(grep -c 'SinkClass: KvOrdzSink.PostCategorize' "$BIN/register.log")"

step "What the installation holds"
"$BIN/KvSmtpSvc" check

step "Delivering $SAMPLE/message.eml from $SENDER to $RECIPIENT into $OUT"
rm -rf "$OUT"
"$BIN/KvSmtpSvc" deliver --sender="$SENDER" --sender-dn="$SENDER_DN" --recipient="$RECIPIENT" \
  --local-domain=example.com --output="$OUT" "$SAMPLE/message.eml"

step "The delivered message"
delivered=("$OUT"/*)
python3 scripts/show-message.py "${delivered[0]}"
echo
echo "The sink's log is in $BIN/Logs, the statistics in $BIN/Statistics."
