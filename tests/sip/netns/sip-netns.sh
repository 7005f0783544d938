#!/bin/bash
# An office behind a NAT router and a SIP provider, each in a network namespace of its own,
# for one run of a test program:
#
#   office (192.168.28.2) -- router (192.168.28.1 | 172.31.28.1, nftables masquerade)
#                                    -- bridge -- provider (172.31.28.10: kamailio)
#
# Usage: sip-netns.sh <preserve|random|timeout|random-timeout> <program> [arguments...]
#   preserve  masquerade keeping the office's ports where it can
#   random    masquerade with random ports
#   timeout   as preserve, with the router forgetting a UDP flow 20 s after its last packet
#   random-timeout  random ports, forgotten after 20 s: a new flow gets a new public port
# With TELVORAN_NETNS_PROXY=1 an edge proxy (172.31.28.11) stands before the registrar, which
# the office cannot reach but through it (its media server, on the same address, it can).
#
# The program runs in the office namespace and learns the others from TELVORAN_NETNS_* in its
# environment. Every name carries this run's suffix, the subnets exist only inside the
# namespaces, and everything made here is removed again, also on failure. Exit 77: the
# namespaces cannot be made here (the test counts as skipped).
set -u

nat=${1:?nat mode}
shift
[[ $# -ge 1 ]] || { echo "usage: $0 <preserve|random|timeout> <program> [args...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

for tool in ip nft kamailio sipp; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/packages.txt)"
done
[[ $(id -u) -eq 0 ]] || skip "network namespaces need root"

# Short enough for interface names (15 characters at most), unique among concurrent runs.
id=$(printf '%04x%02x' $(($$ & 0xffff)) $((RANDOM & 0xff)))
office=tvo$id
router=tvr$id
provider=tvp$id
work=$(mktemp -d "${TMPDIR:-/tmp}/sip-netns.$id.XXXXXX")
pids=()

cleanup() {
    local pid ns
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    # Whatever a test left running inside its namespaces was started by this run.
    for ns in "$office" "$router" "$provider"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill -9 "$pid" 2>/dev/null
        done
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$office" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns add "$router" || exit 1
ip netns add "$provider" || exit 1

set -e
for ns in "$office" "$router" "$provider"; do
    ip -n "$ns" link set lo up
done
# The office's LAN: one cable to the router. The links are made inside the namespaces, so
# nothing of this run ever appears on the host.
ip -n "$office" link add "lan$id" type veth peer name "rlan$id" netns "$router"
ip -n "$office" addr add 192.168.28.2/24 dev "lan$id"
ip -n "$office" link set "lan$id" up
ip -n "$office" route add default via 192.168.28.1
ip -n "$router" addr add 192.168.28.1/24 dev "rlan$id"
ip -n "$router" link set "rlan$id" up
# The provider's side: a bridge the router's uplink and the provider's servers share.
ip -n "$provider" link add "br$id" type bridge
ip -n "$provider" link set "br$id" up
ip -n "$provider" addr add 172.31.28.10/24 dev "br$id"
ip -n "$provider" addr add 172.31.28.11/24 dev "br$id"
ip -n "$router" link add "wan$id" type veth peer name "up$id" netns "$provider"
ip -n "$provider" link set "up$id" master "br$id"
ip -n "$provider" link set "up$id" up
ip -n "$router" addr add 172.31.28.1/24 dev "wan$id"
ip -n "$router" link set "wan$id" up
ip netns exec "$router" sysctl -qw net.ipv4.ip_forward=1

case $nat in
preserve | timeout) masquerade=masquerade ;;
random | random-timeout) masquerade="masquerade random" ;;
*) echo "unknown NAT mode $nat" >&2; exit 2 ;;
esac
# An office router: the LAN's packets leave with the router's address; from outside only
# answers to them come in.
ip netns exec "$router" nft -f - <<END
table ip office {
    chain forward {
        type filter hook forward priority 0; policy drop;
        $([[ ${TELVORAN_NETNS_PROXY:-} == 1 ]] && echo "ip daddr 172.31.28.10 udp dport 5060 drop")
        iifname "rlan$id" accept
        ct state established,related accept
    }
    chain postrouting {
        type nat hook postrouting priority 100;
        oifname "wan$id" $masquerade
    }
}
END
if [[ $nat == timeout || $nat == random-timeout ]]; then
    ip netns exec "$router" sysctl -qw net.netfilter.nf_conntrack_udp_timeout=20 \
        net.netfilter.nf_conntrack_udp_timeout_stream=20
fi
set +e

# The provider's registrar and proxy. Its log tells the test what it saw.
kamailio_log=$work/kamailio.log
ip netns exec "$provider" kamailio -f "$here/kamailio.cfg" -DD -E -m 32 -M 4 \
    -l udp:172.31.28.10:5060 -w "$work" -P "$work/kamailio.pid" \
    ${TELVORAN_KAMAILIO_DEFINES:-} >"$kamailio_log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    ip netns exec "$provider" ss -Hlun 2>/dev/null | grep -q "172.31.28.10:5060" && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "kamailio did not start:" >&2
    cat "$kamailio_log" >&2
    exit 1
fi

if [[ ${TELVORAN_NETNS_PROXY:-} == 1 ]]; then
    proxy_log=$work/proxy.log
    ip netns exec "$provider" kamailio -f "$here/kamailio-proxy.cfg" -DD -E -m 16 -M 4 \
        -l udp:172.31.28.11:5060 -w "$work" -P "$work/proxy.pid" >"$proxy_log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        ip netns exec "$provider" ss -Hlun 2>/dev/null | grep -q "172.31.28.11:5060" && break
        sleep 0.1
    done
    export TELVORAN_PROXY_LOG=$proxy_log TELVORAN_PROXY_IP=172.31.28.11
fi

export TELVORAN_NETNS_OFFICE=$office TELVORAN_NETNS_ROUTER=$router
export TELVORAN_NETNS_PROVIDER=$provider TELVORAN_NETNS_NAT=$nat
export TELVORAN_NETNS_WORK=$work TELVORAN_KAMAILIO_LOG=$kamailio_log
export TELVORAN_OFFICE_IP=192.168.28.2 TELVORAN_ROUTER_IP=172.31.28.1
export TELVORAN_PROVIDER_IP=172.31.28.10
ip netns exec "$office" "$@" &
pids+=($!)
wait "${pids[-1]}"
status=$?
unset 'pids[-1]'
if [[ $status -ne 0 ]]; then
    echo "--- kamailio's log" >&2
    tail -n 60 "$kamailio_log" >&2
    [[ -n ${proxy_log:-} ]] && { echo "--- the proxy's log" >&2; grep -v INFO "$proxy_log" | tail -n 30 >&2; }
fi
exit $status
