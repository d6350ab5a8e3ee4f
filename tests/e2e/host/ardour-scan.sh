#!/usr/bin/env bash
# ardour-scan.sh LIBRARY.so: Ardour 7's own plug-in scanner loads the
# library in a process of its own, as Ardour does before it offers a
# plug-in; passes when it exits 0 and records the instrument as hosts must
# see it: 'VMPX', an instrument, 2 inputs, 24 outputs, MIDI in.
set -eu
lib=$(readlink -f "$1")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$lib"
record=$(find "$work/cache" -name '*.v2i' -exec cat {} \;)
echo "$record"
for expected in 'id="1447907416"' 'name="Velmora Plexa"' 'is_instrument="1"' 'n_inputs="2"' \
                'n_outputs="24"' 'n_midi_inputs="1"'; do
  if ! grep -qF "$expected" <<<"$record"; then
    echo "missing: $expected" >&2
    exit 1
  fi
done
