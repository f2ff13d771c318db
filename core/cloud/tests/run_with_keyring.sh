#!/usr/bin/env bash
# Runs a test program against a Secret Service of its own, never the user's:
#   run_with_keyring.sh keyring|no-service|no-bus PROGRAM [ARGUMENTS...]
# Every state gets a private HOME and XDG folders. "keyring" and "no-service" get a private
# session bus with no .service files, so nothing is started behind the test's back; on it
# "keyring" starts gnome-keyring, whose login collection a random password creates and
# unlocks. "no-bus" points the session bus address at nothing.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    # On the private bus: start the keyring, wait until it owns its name, run the program.
    shift
    state=$1
    shift
    if [ "$state" = keyring ]; then
        QUENZA_TEST_KEYRING_PASSWORD=$(head -c 24 /dev/urandom | base64 | tr -d '\n')
        export QUENZA_TEST_KEYRING_PASSWORD
        printf '%s' "$QUENZA_TEST_KEYRING_PASSWORD" |
            gnome-keyring-daemon --foreground --unlock --components=secrets \
                >/dev/null 2>"$QUENZA_TEST_ROOT/keyring.log" &
        daemon=$!
        trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT
        # Up to two minutes: it owns the name in a moment idle, and a loaded machine can be many
        # times slower.
        deadline=$((SECONDS + 120))
        while ((SECONDS < deadline)); do
            if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
                grep -q 'boolean true'; then
                break
            fi
            sleep 0.05
        done
    fi
    status=0
    "$@" || status=$?
    if [ "$status" -ne 0 ] && [ -s "$QUENZA_TEST_ROOT/keyring.log" ]; then
        echo "== gnome-keyring-daemon said:" >&2
        cat "$QUENZA_TEST_ROOT/keyring.log" >&2
    fi
    exit "$status"
fi

state=${1:?state: keyring, no-service or no-bus}
shift
case "$state" in
keyring | no-service | no-bus) ;;
*)
    echo "unknown state: $state" >&2
    exit 2
    ;;
esac
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/setup" >&2
        exit 1
    fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/quenza-keyring.XXXXXX")
trap 'rm -rf "$root"' EXIT
export QUENZA_TEST_ROOT=$root QUENZA_TEST_KEYRING=$state
export HOME=$root/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$root/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$root" "$XDG_RUNTIME_DIR"
# Nothing of a desktop session the tests may have been started from.
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DBUS_SESSION_BUS_ADDRESS

if [ "$state" = no-bus ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-bus"
    "$@"
    exit
fi

cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-run-session --config-file="$root/bus.conf" -- bash "$0" --inside "$state" "$@"
