#!/usr/bin/env bash
# Checks netns.sh on real namespaces: addresses, reachability by ICMP and TCP
# inside a run, no way out of it, parallel runs apart, and removal (also of a
# run whose owner died). Exits 77 (skipped) where namespaces cannot be made.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
netns=$here/netns.sh
readonly PORT=8080

"$netns" check || exit 77

runs=()
servers=()
work=$(mktemp -d)
owner_pid=""
cleanup() {
    local run
    [[ -n $owner_pid ]] && kill "$owner_pid" 2>/dev/null
    for run in "${runs[@]}"; do "$netns" remove "$run"; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        passed=$((passed + 1))
        echo "ok - $what"
    else
        failed=$((failed + 1))
        echo "FAIL - $what"
        sed 's/^/    /' "$work/out"
    fi
}

# Fails the whole test at once where going on makes no sense.
need() {
    "$@" || {
        echo "FAIL - $*"
        exit 1
    }
}

in_ns() { timeout 10 "$netns" exec "$@"; }

namespaces_of() { ip netns list | awk '{print $1}' | grep -E "^qvl-e2e-$1-" || true; }

# A run's namespaces, each with lo up and exactly its own address on eth0.
addresses_right() {
    local run=$1 name addr
    shift
    for name in "$@"; do
        addr=$("$netns" addr "$run" "$name") || return 1
        in_ns "$run" "$name" ip -4 -o addr show dev eth0 | grep -q " $addr/24 " || {
            echo "$name lacks $addr"
            return 1
        }
        in_ns "$run" "$name" ping -c1 -W1 127.0.0.1 >/dev/null || {
            echo "$name: loopback down"
            return 1
        }
    done
}

# No default route, and an address beyond the run's subnet is unreachable.
sealed() {
    local run=$1 name=$2 beyond=$3
    if in_ns "$run" "$name" ip route show default | grep -q .; then
        echo "$name has a default route"
        return 1
    fi
    ! in_ns "$run" "$name" ping -c1 -W1 "$beyond"
}

# ICMP from one namespace to another, a few tries for the first ARP answer.
pings() {
    local run=$1 from=$2 to tries
    to=$("$netns" addr "$run" "$3")
    for ((tries = 0; tries < 5; tries++)); do
        in_ns "$run" "$from" ping -c1 -W1 "$to" >/dev/null && return 0
    done
    return 1
}

# Starts an HTTP server in a namespace that serves a file naming it, and
# waits (bounded) until it accepts connections.
serve() {
    local run=$1 name=$2 addr dir tries
    addr=$("$netns" addr "$run" "$name")
    dir=$work/$name
    mkdir -p "$dir"
    echo "this is $name of run $run" >"$dir/who.txt"
    timeout 60 "$netns" exec "$run" "$name" /usr/bin/python3 -m http.server --bind "$addr" --directory "$dir" "$PORT" \
        >"$work/$name.log" 2>&1 &
    servers+=($!)
    for ((tries = 0; tries < 100; tries++)); do
        in_ns "$run" "$name" bash -c "exec 3<>/dev/tcp/$addr/$PORT" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$work/$name.log"
    return 1
}

# TCP from one namespace to the server of another: the answer must come from it.
fetches() {
    local run=$1 from=$2 to=$3 addr
    addr=$("$netns" addr "$run" "$to")
    in_ns "$run" "$from" bash -c "exec 3<>/dev/tcp/$addr/$PORT &&
        printf 'GET /who.txt HTTP/1.0\r\n\r\n' >&3 && cat <&3" | grep -qx "this is $to of run $run"
}

gone() { [[ -z $(namespaces_of "$1") ]]; }

# The given processes end within 5 s.
ended() {
    local tries pid alive
    for ((tries = 0; tries < 50; tries++)); do
        alive=0
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        ((alive)) || return 0
        sleep 0.1
    done
    return 1
}

# Two runs made at the same time get their own numbers.
"$netns" create -m 3 -o $$ >"$work/a" &
"$netns" create -m 1 -o $$ >"$work/b" &
wait
a=$(cat "$work/a")
b=$(cat "$work/b")
[[ -n $a ]] && runs+=("$a")
[[ -n $b ]] && runs+=("$b")
need test ${#runs[@]} -eq 2
check "parallel runs get different numbers ($a, $b)" test "$a" != "$b"
check "run $a has hub, server and three members" test "$(namespaces_of "$a" | wc -l)" -eq 5

check "own addresses and loopback" addresses_right "$a" srv m1 m2 m3
for name in srv m1 m2 m3; do
    check "$name is sealed in its run" sealed "$a" "$name" 192.0.2.1
done
check "run $a cannot reach run $b" sealed "$a" m1 "$("$netns" addr "$b" m1)"
for name in m1 m2 m3; do
    check "$name pings the server" pings "$a" "$name" srv
done
check "m1 pings m2" pings "$a" m1 m2
check "m3 pings m1" pings "$a" m3 m1

need serve "$a" srv
need serve "$a" m2
for name in m1 m2 m3; do
    check "$name reaches the server by TCP" fetches "$a" "$name" srv
done
check "m1 reaches m2 by TCP" fetches "$a" m1 m2
check "m3 reaches m2 by TCP" fetches "$a" m3 m2
check "unknown member is refused" bash -c "! '$netns' exec '$a' m4 true"

"$netns" remove "$a"
check "remove takes the namespaces" gone "$a"
check "remove ends the servers inside them" ended "${servers[@]}"
check "remove again is harmless" "$netns" remove "$a"

# A run whose owner died is a leftover; cleanup-all removes it and leaves the
# runs of living owners.
sleep 60 &
owner_pid=$!
c=$("$netns" create -m 1 -o "$owner_pid")
[[ -n $c ]] && runs+=("$c")
kill "$owner_pid"
wait "$owner_pid" 2>/dev/null
owner_pid=""
"$netns" cleanup-all
check "cleanup-all removes the run of a dead owner" gone "$c"
check "cleanup-all keeps the run of a living owner" test -n "$(namespaces_of "$b")"
"$netns" remove "$b"
check "nothing of the test is left" bash -c "! ip netns list | grep -E '^qvl-e2e-($a|$b|$c)-'"

echo "$passed passed, $failed failed"
((failed == 0))
