#!/usr/bin/env bash
# Runs a command in Debian 12 or 13 as it ships: a minimal root made with debootstrap, this
# checkout's commit cloned into it, and the command run there as root in a chroot.
#
#   tools/fresh-debian.sh 12|13 [COMMAND...]      (default: bash .ci/run)
#
# The mirror is the one the system's apt uses. The root is made afresh under build/fresh-debian/
# from a cached debootstrap tarball (/var/cache/quintarole/) and removed at the end
# (FRESH_DEBIAN_KEEP=1 keeps it). The chroot's mounts live in a mount and PID namespace of their
# own, so they and every process in it go when the command ends, fails or is interrupted.
# FRESH_DEBIAN_JOBS=N builds and tests N at a time (default: one a processor), at a lower priority
# either way.
set -euo pipefail

usage() {
    echo "usage: tools/fresh-debian.sh 12|13 [COMMAND...]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
if [ "$(id -u)" -ne 0 ]; then
    # debootstrap and chroot need root.
    exec sudo --preserve-env=NODE_EXTRA_CA_CERTS,FRESH_DEBIAN_KEEP,FRESH_DEBIAN_JOBS -- "$0" "$@"
fi
case "$1" in
    12) suite=bookworm ;;
    13) suite=trixie ;;
    *) usage ;;
esac
shift
[ $# -gt 0 ] || set -- bash .ci/run
for tool in debootstrap unshare git apt-get; do
    command -v "$tool" >/dev/null || { echo "fresh-debian: $tool is missing (apt-get install debootstrap)" >&2; exit 1; }
done

checkout=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$checkout" rev-parse HEAD)
if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
    echo "fresh-debian: the checkout has uncommitted changes; the root gets commit ${commit:0:12} without them" >&2
fi

# The system's own Debian archive and security archive, as its apt reads its sources (either form).
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
repo_of() {
    apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(REPO_URI)' 2>/dev/null |
        awk -v release="$1" '$1 == "deb" && $2 == release && $3 == "main" { print $4; exit }'
}
mirror=$(repo_of "$host_suite")
security=$(repo_of "$host_suite-security")
if [ -z "$mirror" ]; then
    echo "fresh-debian: the system's apt sources have no Debian main entry for $host_suite to take the mirror from" >&2
    exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
arch=$(dpkg --print-architecture)

cache=/var/cache/quintarole
tarball=$cache/debootstrap-$suite-$arch.tgz
work=$checkout/build/fresh-debian
root=$work/$suite
mkdir -p "$cache" "$work"
# One run of a release at a time: they share the root's place and the cached tarball.
exec 9>"$work/$suite.lock"
if ! flock -n 9; then
    echo "fresh-debian: another run of Debian $suite is under way" >&2
    exit 1
fi

child=
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
        # unshare ignores SIGTERM while it waits; killed, its --kill-child ends the namespace's
        # first process, and with it every other.
        kill -KILL "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    remove_root
    exit "$status"
}
remove_root() {
    [ -d "$root" ] || return 0
    if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
        echo "fresh-debian: something is still mounted under $root; it is left as it is" >&2
        return 0
    fi
    if [ "${FRESH_DEBIAN_KEEP:-0}" = 1 ]; then
        echo "fresh-debian: the root is kept in $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs "$@" in a mount and PID namespace of its own; waits in the background so that a signal
# reaches the trap at once.
isolated() {
    unshare --mount --propagation private --pid --fork --kill-child -- "$@" &
    child=$!
    wait "$child"
    local status=$?
    child=
    return $status
}

start=$(date +%s)
FRESH_DEBIAN_KEEP=0 remove_root
if [ ! -s "$tarball" ]; then
    echo "fresh-debian: fetching $suite's base packages from $mirror"
    isolated debootstrap --variant=minbase --arch="$arch" --keyring="$keyring" \
        --make-tarball="$tarball.part" "$suite" "$work/tarball-$suite" "$mirror"
    rm -rf --one-file-system "$work/tarball-$suite"
    mv "$tarball.part" "$tarball"
fi
echo "fresh-debian: making a $suite root in $root"
isolated debootstrap --variant=minbase --arch="$arch" --keyring="$keyring" \
    --unpack-tarball="$tarball" "$suite" "$root" "$mirror" >"$work/debootstrap-$suite.log" 2>&1 || {
    tail -n 30 "$work/debootstrap-$suite.log" >&2
    exit 1
}

# The sources as each release's installer writes them: Debian 12 one line an entry in
# sources.list, Debian 13 a deb822 file with Signed-By.
if [ "$suite" = bookworm ]; then
    {
        echo "deb $mirror $suite main"
        echo "deb $mirror $suite-updates main"
        [ -z "$security" ] || echo "deb $security $suite-security main"
    } >"$root/etc/apt/sources.list"
else
    rm -f "$root/etc/apt/sources.list"
    {
        printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: %s\n' \
            "$mirror" "$suite" "$suite" "$keyring"
        [ -z "$security" ] ||
            printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: %s\n' \
                "$security" "$suite" "$keyring"
    } >"$root/etc/apt/sources.list.d/debian.sources"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
     TERM="${TERM:-dumb}")
# A host whose TLS traffic passes an intercepting proxy trusts the proxy through this bundle; npm
# inside the root needs the same.
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r "$NODE_EXTRA_CA_CERTS" ]; then
    cp -L "$NODE_EXTRA_CA_CERTS" "$root/etc/host-ca-bundle.pem"
    env+=(NODE_EXTRA_CA_CERTS=/etc/host-ca-bundle.pem)
fi
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -z "${!name:-}" ] || env+=("$name=${!name}")
done

git clone -q --no-hardlinks "$checkout" "$root/root/quintarole"
git -C "$root/root/quintarole" checkout -q -B fresh-debian "$commit"

# nproc, and with it ./run's ctest, follows OMP_NUM_THREADS; cmake --build follows its own variable.
# Processors are not pinned: a test's time limits hold only while it gets a fair share.
if [ -n "${FRESH_DEBIAN_JOBS:-}" ]; then
    env+=(OMP_NUM_THREADS="$FRESH_DEBIAN_JOBS" CMAKE_BUILD_PARALLEL_LEVEL="$FRESH_DEBIAN_JOBS")
fi
echo "fresh-debian: running '$*' in Debian $suite (commit ${commit:0:12})"
prepared=$(date +%s)
set +e
# proc of the namespace's own PIDs, sys, dev with a shared-memory tmpfs of its own (Chromium).
isolated bash -c '
    root=$1
    shift
    mount -t proc proc "$root/proc" &&
    mount --rbind /sys "$root/sys" &&
    mount --rbind /dev "$root/dev" &&
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" || exit 1
    chroot "$root" /usr/bin/env -i "$@"
' fresh-debian "$root" "${env[@]}" nice -n 5 bash -c 'cd /root/quintarole && exec "$@"' command "$@"
status=$?
set -e
end=$(date +%s)
echo "fresh-debian: Debian $suite: '$*' ended with status $status;" \
    "making the root took $((prepared - start)) s, the command $((end - prepared)) s"
exit $status
