#!/usr/bin/env bash
# scan-test.sh LIBRARY.so PLAIN_BUILD: Ardour's scanner accepts the module as
# an instrument 'VMPX' with 2 inputs, 24 outputs and MIDI in. Exit 77: skipped.
set -u
lib=$(readlink -f "$1")
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$scanner" ] || { echo "Ardour 7 is not installed: skipped"; exit 77; }
[ "$2" = 1 ] || { echo "a library built with sanitizers can't be loaded by a host: skipped"; exit 77; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache HOME=$work/home
mkdir -p "$HOME"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f "$lib"; rc=$?
[ "$rc" = 0 ] || { echo "the scanner failed: $rc"; exit 1; }
record=$(find "$work/cache" -name '*.v2i' -exec cat {} \;)
echo "$record"
fail=0
expect() {
  echo "$record" | grep -q -- "$1" || { echo "missing in the scanner's record: $1"; fail=1; }
}
expect 'id="1447907416"'
expect 'is_instrument="1"'
expect 'n_inputs="2"'
expect 'n_outputs="24"'
expect 'n_midi_inputs="1"'
expect 'name="Velmora Plexa"'
exit $fail
