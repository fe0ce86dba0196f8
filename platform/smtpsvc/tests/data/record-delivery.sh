#!/bin/sh
# Stands in for sendmail: keeps its arguments and the message in folder $1.
folder=$1
shift
printf '%s\n' "$@" > "$folder/args.txt"
cat > "$folder/message.eml"
