#!/bin/sh
# Stands in for sendmail where it matters here: the end of its input is the
# end of the message, which it then queues as a file in folder $1 (a queued
# file appears only whole). With a gate (a fifo, $2) it reads the first
# kilobyte, writes its process id into the gate and waits for a line from
# the fifo "$2.go" before it reads the rest.
folder=$1
gate=$2
part="$folder/.queueing.$$"
: > "$part"
if [ -n "$gate" ]; then
  head -c 1024 >> "$part"
  echo $$ > "$gate"
  read -r go < "$gate.go"
fi
cat >> "$part"
mv "$part" "$folder/queued.$$.eml"
