#!/usr/bin/env bash
# Starts the real pelloquintar as a user's first start would, offscreen in a
# private home, over a photo library of a few photos, and runs its start-up
# check: the window must show its root level without a QML warning.
#
#   check_startup.sh APP CLI [--hide-qml-module URI] PHOTO...
#
# PQ_QT_QML_DIR and PQ_QT_PLUGIN_DIR name Qt's QML and plugin folders.
#
# With --hide-qml-module, the program runs beside a qt.conf whose QML folder
# lacks that module, as on a machine where its package is not installed: it
# must then exit with status 1 and name the package, never die of a signal.
set -euo pipefail
app=$1
cli=$2
shift 2
hidden=
if [[ ${1:-} == --hide-qml-module ]]; then
  hidden=$2
  shift 2
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/pq-startup.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/run XDG_PICTURES_DIR=$home/Pictures
export PELLOQUINTAR_PHOTO_LIBRARY="$home/Photo Library"
export QT_QPA_PLATFORM=offscreen
unset PELLOQUINTAR_CLOUD_DIR
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

"$cli" library import "$@" >/dev/null
"$cli" library access 3

if [[ -z $hidden ]]; then
  exec "$app" --check-startup
fi

# The program with a qt.conf of its own: the Qt of the machine, but a QML
# folder without the hidden module. A hard link keeps the program's real
# folder where the qt.conf is (a symbolic link would be resolved).
qml=${PQ_QT_QML_DIR:?}
plugins=${PQ_QT_PLUGIN_DIR:?}
mkdir -p "$home/bin" "$home/qml"
ln "$app" "$home/bin/pelloquintar" 2>/dev/null || cp "$app" "$home/bin/pelloquintar"
printf '[Paths]\nPlugins = %s\nQmlImports = %s\nQml2Imports = %s\n' "$plugins" "$home/qml" "$home/qml" >"$home/bin/qt.conf"
# Every module folder but the hidden one (and the folders above it, whose
# other modules are linked one level down).
top=${hidden%%.*}
for entry in "$qml"/*; do
  [[ $(basename "$entry") == "$top" ]] || ln -s "$entry" "$home/qml/"
done
if [[ $top != "$hidden" ]]; then
  echo "check_startup.sh: only top-level modules can be hidden" >&2
  exit 2
fi

status=0
"$home/bin/pelloquintar" --check-startup >"$home/out.txt" 2>&1 || status=$?
cat "$home/out.txt"
package="qml6-module-$(echo "$hidden" | tr 'A-Z.' 'a-z-')"
if [[ $status -ne 1 ]]; then
  echo "FAIL: without $hidden the program exited with status $status, not 1" >&2
  exit 1
fi
if ! grep -q "a Qt QML module is missing: install .*$package" "$home/out.txt"; then
  echo "FAIL: without $hidden the program did not name $package" >&2
  exit 1
fi
echo "without $hidden: exit 1 with the hint to install $package"
