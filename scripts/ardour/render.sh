#!/usr/bin/env bash
# render.sh PLUGIN_NAME VST_DIR OUT_DIR [SECONDS]
# Renders a chord pattern through a Linux VST 2 plug-in in a headless Ardour 7 session (Debian packages
# `ardour` and `sox`) and prints sox's statistics of OUT_DIR/render.wav. PLUGIN_NAME is the name the host
# shows (the plug-in's effect name). Environment: NOTES (default "60,64,67"), VELOCITY (100), RATE (48000).
# Ardour's own settings and caches go to a temporary folder, never to the user's.
# CHUNK (optional): a state chunk file (the plug-in's instrument file) handed
# to the plug-in through the host's state path, an Ardour VST preset of chunk
# type for the plug-in of CHUNK_ID (default 1447907416, 'VMPX'), loaded before
# the export.
# PLUGIN_CONFIG (optional): a folder whose contents join the session's
# settings folder ($XDG_CONFIG_HOME), where plug-ins keep their preferences.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=$1 vstdir=$(cd "$2" && pwd) out=$3 secs=${4:-4}
notes=${NOTES:-60,64,67} velocity=${VELOCITY:-100} rate=${RATE:-48000}
mkdir -p "$out"; out=$(cd "$out" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
if [ -n "${PLUGIN_CONFIG:-}" ]; then cp -R "$PLUGIN_CONFIG"/. "$XDG_CONFIG_HOME"/; fi
sed -e "s|@NOTES@|$notes|" -e "s|@VELOCITY@|$velocity|" "$here/notes.lua" >"$XDG_CONFIG_HOME/ardour7/scripts/render_notes.lua"
chunk=${CHUNK:-}
if [ -n "$chunk" ]; then
  id=${CHUNK_ID:-1447907416}
  mkdir -p "$XDG_CONFIG_HOME/ardour7/presets"
  { printf '<?xml version="1.0" encoding="UTF-8"?>\n<VSTPresets>\n'
    printf '  <ChunkPreset uri="VST:%s:1" label="Chunk" numParams="0">' "$id"
    base64 -w 0 "$chunk"
    printf '</ChunkPreset>\n</VSTPresets>\n'; } >"$XDG_CONFIG_HOME/ardour7/presets/vst-$id"
fi
sed -e "s|@PLUGIN@|$name|g" -e "s|@OUT@|$out|g" -e "s|@SECONDS@|$secs|g" -e "s|@RATE@|$rate|g" \
    -e "s|@SESSION@|$work/session|g" -e "s|@CHUNK@|${chunk:+1}|g" "$here/render.lua" >"$work/render.lua"
# Ardour offers only plug-ins its scanner has recorded in the cache.
for lib in "$vstdir"/*.so; do
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst-scanner -f "$lib" >/dev/null 2>&1 || echo "scan failed: $lib"
done
# Ardour takes a cache entry only when it is newer than its library, counted
# in whole seconds: a library copied in the second of its scan would count as
# unscanned. The entries are dated after the newest library.
newest=$(stat -c %Y "$vstdir"/*.so 2>/dev/null | sort -n | tail -1)
if [ -n "$newest" ] && [ -d "$XDG_CACHE_HOME/ardour7/vst" ]; then
  find "$XDG_CACHE_HOME/ardour7/vst" -type f -exec touch -d "@$((newest + 1))" {} +
fi
rm -f "$out"/render.*
VST_PATH=$vstdir LXVST_PATH=$vstdir timeout 300 ardour7-lua "$work/render.lua" 2>&1 | grep -E '^(plugin|preset|format|outputs|run|Error)' || true
f=$(ls "$out"/render.* 2>/dev/null | head -1)
[ -n "$f" ] || { echo "no render was written"; exit 1; }
echo "file $f"
sox "$f" -n stat 2>&1 | grep -E 'Length|Maximum amplitude|RMS     amplitude'
