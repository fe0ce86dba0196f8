#!/bin/sh
# Stands in for the footer editor: writes its arguments, one a line, beside
# itself, then stays until the test writes a line into editor-release.
folder=$(dirname "$0")
printf '%s\n' "$@" > "$folder/editor-arguments.txt"
read -r line < "$folder/editor-release"
