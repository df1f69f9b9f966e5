#!/usr/bin/env bash
# The launcher every test runs through: a failing test must still fail, a crash must still
# read as a crash, and two tests must never share a folder.
#   tst_isolated_run.sh PATH-OF-isolated-run
set -u
launcher=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { bash "$launcher" "$@"; }

# The test's exit status is the launcher's, the skip status included.
for code in 0 1 2 77; do
    status=0
    run bash -c "exit $code" || status=$?
    [ "$status" -eq "$code" ] || fail "exit $code came back as $status"
done

# A test that crashes or aborts is reported as killed by that signal.
for signal in SEGV ABRT; do
    status=0
    run bash -c "kill -s $signal \$\$" || status=$?
    expected=$((128 + $(kill -l "$signal")))
    [ "$status" -eq "$expected" ] || fail "a test killed by SIG$signal came back as $status"
done

# Standard input reaches the test.
[ "$(echo given | run cat)" = given ] || fail "standard input did not reach the test"

# Fresh folders of the test's own, closed to other users, gone after the test; a session
# bus of the caller is not handed on.
probe='for v in HOME XDG_RUNTIME_DIR XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME; do
           d=${!v}
           [ -d "$d" ] && [ -z "$(ls -A "$d")" ] || echo "$v not an empty folder"
           [ "$(stat -c %a:%u "$d")" = "700:$(id -u)" ] || echo "$v not the user'"'"'s alone"
           echo "$v=$d"
       done
       echo "bus=${DBUS_SESSION_BUS_ADDRESS-}"
       mkdir -p "$XDG_STATE_HOME/closed/inner" && chmod 0 "$XDG_STATE_HOME/closed"'
first=$(DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent run bash -c "$probe")
second=$(run bash -c "$probe")
while read -r line; do fail "$line"; done < <(grep -v '=' <<<"$first")
[ "$(grep -c '=/' <<<"$first")" -eq 6 ] || fail "folders missing: $first"
grep -qx 'bus=' <<<"$first" || fail "the caller's session bus was handed on"
for line in $(grep '=/' <<<"$first"); do
    folder=${line#*=}
    [ ! -e "$folder" ] || fail "${line%%=*} left behind after the test: $folder"
    grep -qx "$line" <<<"$second" && fail "two tests shared ${line%%=*}"
done

# CTest ends a test that runs too long by killing the launcher: the test dies with it.
marker=$(mktemp -d)
bash "$launcher" bash -c "echo \$\$ > '$marker/pid'; echo \$HOME > '$marker/home'; exec sleep 600" &
launcher_pid=$!
for _ in $(seq 1 100); do [ -s "$marker/home" ] && break; sleep 0.1; done
test_pid=$(cat "$marker/pid")
kill -KILL "$launcher_pid"
wait "$launcher_pid" 2>/dev/null
for _ in $(seq 1 100); do kill -0 "$test_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$test_pid" 2>/dev/null; then
    fail "the test outlived its killed launcher"
    kill -KILL "$test_pid"
fi
# Killed, the launcher could not tidy up.
rm -rf "$(dirname "$(cat "$marker/home")")"

# A termination is passed on, and the folders still go.
rm -f "$marker/pid"
bash "$launcher" bash -c "echo \$\$ > '$marker/pid'; echo \$XDG_RUNTIME_DIR > '$marker/runtime'; exec sleep 600" &
launcher_pid=$!
for _ in $(seq 1 100); do [ -s "$marker/runtime" ] && break; sleep 0.1; done
test_pid=$(cat "$marker/pid")
kill -TERM "$launcher_pid"
status=0
wait "$launcher_pid" || status=$?
[ "$status" -eq $((128 + $(kill -l TERM))) ] || fail "a terminated test came back as $status"
kill -0 "$test_pid" 2>/dev/null && { fail "the test outlived a terminated launcher"; kill -KILL "$test_pid"; }
[ ! -e "$(cat "$marker/runtime")" ] || fail "the folders stayed after a termination"
rm -rf "$marker"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
