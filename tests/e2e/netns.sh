#!/usr/bin/env bash
# Network namespaces for end-to-end runs: one namespace per member, one for the
# server, all on one private bridge. See tests/e2e/README.md.
#
#   netns.sh check                        can this machine make namespaces here?
#   netns.sh create [-m N] [-o PID]       make a run, print its number
#   netns.sh ns RUN NAME                  the namespace of NAME (srv, m1 ... mN)
#   netns.sh addr RUN NAME                the IPv4 address of NAME
#   netns.sh exec RUN NAME CMD [ARG...]   run CMD inside NAME
#   netns.sh remove RUN                   remove the run (idempotent)
#   netns.sh list                         the runs and whether their owner lives
#   netns.sh cleanup-all [--force]        remove runs whose owner is gone (all with --force)
#
# A run RUN (1-254) consists of the namespaces qvl-e2e-RUN-hub, -srv and -m1 to
# -mN. The bridge qvlbrRUN lives inside the hub namespace, each other namespace
# has one veth "eth0" into it, so no interface of a run exists in the host's
# namespace: host firewall rules do not apply, host routes are untouched, and
# nothing of a run can reach beyond the bridge. Addresses: 10.77.RUN.1 for the
# server, 10.77.RUN.(10+i) for member i. No default route, no NAT.
set -euo pipefail

readonly PREFIX=qvl-e2e
readonly STATE=${QVL_NETNS_STATE:-/run/qvl-e2e-netns}
readonly MAX_MEMBERS=200
readonly KILL_WAIT_TENTHS=30 # 3 s for processes to end before SIGKILL

die() {
    echo "netns.sh: $*" >&2
    exit 1
}

ns_name() { echo "$PREFIX-$1-$2"; }

# Whether $1 is a whole number from $2 to $3.
in_range() {
    [[ $1 =~ ^(0|[1-9][0-9]*)$ ]] || return 1
    (($1 >= $2 && $1 <= $3))
}

check_run() { in_range "$1" 1 254 || die "bad run number '$1'"; }

# The members of a run, as recorded when it was made.
members_of() { cat "$STATE/$1/members" 2>/dev/null || echo 0; }

address_of() {
    local run=$1 name=$2
    case $name in
    srv) echo "10.77.$run.1" ;;
    m[0-9]*)
        local i=${name#m}
        in_range "$i" 1 $MAX_MEMBERS || die "bad member '$name'"
        echo "10.77.$run.$((10 + i))"
        ;;
    *) die "unknown namespace '$name' (srv, m1 ... m$MAX_MEMBERS)" ;;
    esac
}

# "PID STARTTIME" of a process, so that a reused pid does not pass for the owner.
owner_id() {
    local pid=$1 stat fields
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) } # the command name may hold spaces
    # Field 22 of stat is the start time; after "comm)" it is the 20th.
    read -ra fields <<<"$stat"
    echo "$pid ${fields[19]}"
}

owner_alive() {
    local recorded now
    recorded=$(cat "$STATE/$1/owner" 2>/dev/null) || return 1
    now=$(owner_id "${recorded%% *}") || return 1
    [[ $now == "$recorded" ]]
}

ip_in() {
    local ns=$1
    shift
    ip -n "$ns" "$@"
}

# Kills every process inside a namespace: TERM, a bounded wait, then KILL.
kill_inside() {
    local ns=$1 pids tries
    mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
    ((${#pids[@]})) || return 0
    kill -TERM "${pids[@]}" 2>/dev/null || true
    for ((tries = 0; tries < KILL_WAIT_TENTHS; tries++)); do
        mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
        ((${#pids[@]})) || return 0
        sleep 0.1
    done
    kill -KILL "${pids[@]}" 2>/dev/null || true
}

# Namespaces of a run that exist now, hub last.
existing_namespaces() {
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$PREFIX-$1-(m[0-9]+|srv)$" || true
    ip netns list 2>/dev/null | awk '{print $1}' | grep -Fx "$PREFIX-$1-hub" || true
}

cmd_remove() {
    (($# == 1)) || die "usage: remove RUN"
    local run=$1 ns
    check_run "$run"
    local all
    all=$(existing_namespaces "$run")
    for ns in $all; do kill_inside "$ns"; done
    for ns in $all; do ip netns del "$ns" 2>/dev/null || true; done
    rm -rf "${STATE:?}/$run"
}

# Adds one namespace with its veth into the hub's bridge and its address.
add_host() {
    local run=$1 name=$2 ns hub addr
    ns=$(ns_name "$run" "$name")
    hub=$(ns_name "$run" hub)
    addr=$(address_of "$run" "$name")
    ip netns add "$ns"
    ip_in "$hub" link add name "$name" type veth peer name eth0 netns "$ns"
    ip_in "$hub" link set "$name" master "qvlbr$run" up
    quiet_ipv6 "$ns"
    ip_in "$ns" link set lo up
    ip_in "$ns" addr add "$addr/24" dev eth0
    ip_in "$ns" link set eth0 up
}

# No IPv6 on the test links: no router solicitations or link-local traffic.
quiet_ipv6() {
    ip netns exec "$1" sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6;
        echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6' 2>/dev/null || true
}

# Runs a command holding the lock that orders claims against cleanup-all, so
# that a claim is never seen without its owner.
with_lock() {
    mkdir -p "$STATE"
    (
        flock -w 120 9 || die "lock $STATE/.lock is held too long"
        "$@"
    ) 9>"$STATE/.lock"
}

# Claims the lowest free run number. A number whose namespaces exist without a
# claim is left alone (cleanup-all removes those).
claim_run() {
    local owner=$1 run
    for ((run = 1; run <= 254; run++)); do
        mkdir "$STATE/$run" 2>/dev/null || continue
        if [[ -n $(existing_namespaces "$run") ]]; then
            rmdir "$STATE/$run"
            continue
        fi
        echo "$owner" >"$STATE/$run/owner"
        echo "$run"
        return 0
    done
    die "no free run number (try: netns.sh cleanup-all)"
}

cmd_create() {
    local members=3 owner_pid=$PPID
    while (($#)); do
        case $1 in
        -m | --members) members=${2:?}; shift 2 ;;
        -o | --owner) owner_pid=${2:?}; shift 2 ;;
        *) die "usage: create [-m N] [-o PID]" ;;
        esac
    done
    in_range "$members" 0 $MAX_MEMBERS || die "bad member count '$members'"
    local owner run
    owner=$(owner_id "$owner_pid") || die "no process $owner_pid"
    run=$(with_lock claim_run "$owner")
    echo "$members" >"$STATE/$run/members"
    # A failure or a signal half-way leaves nothing behind.
    trap 'cmd_remove "$run"' EXIT
    trap 'exit 130' INT TERM
    local hub
    hub=$(ns_name "$run" hub)
    ip netns add "$hub"
    quiet_ipv6 "$hub"
    ip_in "$hub" link set lo up
    ip_in "$hub" link add name "qvlbr$run" type bridge forward_delay 0 stp_state 0
    ip_in "$hub" link set "qvlbr$run" up
    add_host "$run" srv
    local i
    for ((i = 1; i <= members; i++)); do add_host "$run" "m$i"; done
    trap - EXIT INT TERM
    echo "$run"
}

known_name() {
    local run=$1 name=$2
    address_of "$run" "$name" >/dev/null
    [[ $name == srv ]] || ((${name#m} <= $(members_of "$run"))) || die "run $run has no member '$name'"
}

cmd_ns() {
    (($# == 2)) || die "usage: ns RUN NAME"
    check_run "$1"
    known_name "$1" "$2"
    ns_name "$1" "$2"
}

cmd_addr() {
    (($# == 2)) || die "usage: addr RUN NAME"
    check_run "$1"
    known_name "$1" "$2"
    address_of "$1" "$2"
}

cmd_exec() {
    (($# >= 3)) || die "usage: exec RUN NAME CMD [ARG...]"
    local ns
    ns=$(cmd_ns "$1" "$2")
    shift 2
    exec ip netns exec "$ns" "$@"
}

# Every run number with a claim or with namespaces.
all_runs() {
    {
        ls "$STATE" 2>/dev/null || true
        ip netns list 2>/dev/null | awk '{print $1}' | sed -nE "s/^$PREFIX-([0-9]+)-(hub|srv|m[0-9]+)$/\1/p"
    } | grep -E '^[0-9]+$' | sort -nu
}

cmd_list() {
    local run
    for run in $(all_runs); do
        if owner_alive "$run"; then
            echo "$run owner $(cut -d' ' -f1 "$STATE/$run/owner") alive"
        else
            echo "$run stale"
        fi
    done
}

remove_unowned() {
    local force=$1 run
    for run in $(all_runs); do
        if ((force)) || ! owner_alive "$run"; then
            cmd_remove "$run"
        fi
    done
}

cmd_cleanup_all() {
    case ${1:-} in
    "") with_lock remove_unowned 0 ;;
    --force) with_lock remove_unowned 1 ;;
    *) die "usage: cleanup-all [--force]" ;;
    esac
}

# Makes and removes a throw-away namespace with a bridge and a veth pair.
cmd_check() {
    (($(id -u) == 0)) || { echo "netns.sh: needs root" >&2; return 1; }
    command -v ip >/dev/null || { echo "netns.sh: no ip command" >&2; return 1; }
    local probe="$PREFIX-probe-$$" ok=0
    if ip netns add "$probe" 2>/dev/null; then
        ip_in "$probe" link add name qvlprobe type bridge 2>/dev/null &&
            ip_in "$probe" link add name qvlpa type veth peer name qvlpb 2>/dev/null && ok=1
        ip netns del "$probe" 2>/dev/null || true
    fi
    ((ok)) || { echo "netns.sh: network namespaces with bridge and veth are not permitted here" >&2; return 1; }
}

main() {
    (($#)) || die "usage: check | create | ns | addr | exec | remove | list | cleanup-all"
    local cmd=$1
    shift
    case $cmd in
    check) cmd_check "$@" ;;
    create) cmd_create "$@" ;;
    ns) cmd_ns "$@" ;;
    addr) cmd_addr "$@" ;;
    exec) cmd_exec "$@" ;;
    remove) cmd_remove "$@" ;;
    list) cmd_list ;;
    cleanup-all) cmd_cleanup_all "$@" ;;
    *) die "unknown command '$cmd'" ;;
    esac
}

main "$@"
