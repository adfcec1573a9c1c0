#!/usr/bin/env bash
# Starts the real pelloquintar as a user's first start would, offscreen in a
# private home, over a photo library of a few photos, and runs its start-up
# check: the window must show its root level without a QML warning.
#
#   check_startup.sh APP CLI [--hide-qml-module URI | --lock-file KIND] PHOTO...
#
# PQ_QT_QML_DIR and PQ_QT_PLUGIN_DIR name Qt's QML and plugin folders.
#
# With --hide-qml-module, the program runs beside a qt.conf whose QML folder
# lacks that module, as on a machine where its package is not installed: it
# must then exit with status 1 and name the package, never die of a signal.
#
# With --lock-file, something that is not a regular file stands where the
# store's lock file goes: KIND fifo, held-fifo (a named pipe another process
# holds open and locked), folder or link (a symbolic link to a regular file).
# The command line must refuse it within its bound and say why; the window
# must start all the same, and leave it as it is.
set -euo pipefail
app=$1
cli=$2
shift 2
hidden=
lockkind=
if [[ ${1:-} == --hide-qml-module ]]; then
  hidden=$2
  shift 2
elif [[ ${1:-} == --lock-file ]]; then
  lockkind=$2
  shift 2
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/pq-startup.XXXXXX")
holder=
trap '[[ -n $holder ]] && kill "$holder" 2>/dev/null; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/run XDG_PICTURES_DIR=$home/Pictures
export PELLOQUINTAR_PHOTO_LIBRARY="$home/Photo Library"
export QT_QPA_PLATFORM=offscreen
unset PELLOQUINTAR_CLOUD_DIR
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

"$cli" library import "$@" >/dev/null
"$cli" library access 3

if [[ -n $lockkind ]]; then
  lock="$XDG_DATA_HOME/Pelloquintar/.pelloquintar-store.lock"
  mkdir -p "$(dirname "$lock")"
  rm -rf "$lock"
  case $lockkind in
    fifo) mkfifo "$lock" ;;
    held-fifo)
      mkfifo "$lock"
      # Open for reading and writing (never blocks on a pipe), locked, its
      # id where a holder's goes.
      sh -c 'exec 9<>"$0" && flock 9 && echo $$ >"$1" && exec sleep 600' "$lock" "$home/holder.pid" &
      for _ in $(seq 300); do
        [[ -s $home/holder.pid ]] && break
        sleep 0.1
      done
      holder=$(cat "$home/holder.pid")
      ;;
    folder) mkdir "$lock" ;;
    link)
      echo $$ >"$home/elsewhere"
      ln -s "$home/elsewhere" "$lock"
      ;;
    *)
      echo "check_startup.sh: no lock file kind $lockkind" >&2
      exit 2
      ;;
  esac
  status=0
  PELLOQUINTAR_STORE_WAIT_SECONDS=2 timeout -k 5 120 "$cli" decisions acknowledge >"$home/cli.txt" 2>&1 || status=$?
  cat "$home/cli.txt"
  if [[ $status -ne 1 ]]; then
    echo "FAIL: over a $lockkind lock file the command line exited with status $status, not 1" >&2
    exit 1
  fi
  if ! grep -q "nothing acknowledged: the lock file .* not a regular file" "$home/cli.txt"; then
    echo "FAIL: over a $lockkind lock file the command line did not say why it did nothing" >&2
    exit 1
  fi
  "$app" --check-startup
  if [[ -f $lock && ! -L $lock ]]; then
    echo "FAIL: the $lockkind lock file was replaced" >&2
    exit 1
  fi
  exit 0
fi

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
