#!/usr/bin/env bash
# Minimal Debian roots, made and entered one way (CI, the other releases'
# packages and the tests all use this):
#   tools/root.sh make [--copy-apt] RELEASE DIR [MMDEBSTRAP-OPTION...]
#       a minimal root of RELEASE ("this" for this machine's) in DIR:
#       mmdebstrap's minbase from this machine's mirrors (its Debian sources
#       with RELEASE's name in place of its own), dpkg skipping its fsyncs;
#       with --copy-apt, the machine's apt settings copied in, for a root
#       that another tool enters by itself (piuparts)
#   tools/root.sh run DIR [NAME=VALUE...] COMMAND...
#       COMMAND as root in DIR, from its /, in a clean environment (HOME,
#       PATH, LANG and the NAME=VALUEs given)
#   tools/root.sh settings
#       the machine's own apt settings, one a line: its credentials and the
#       configuration files no package ships (a proxy, say)
#   tools/root.sh sources RELEASE FOLDER
#       this machine's sources files that name its release, each rewritten
#       for RELEASE (bookworm-security becomes trixie-security, and so on)
#       into FOLDER; prints their paths
# All but settings and sources as root.
#
# The machine's apt settings and the certificate authorities it adds are
# bind-mounted read-only while a root is made and whenever it is entered,
# never copied: a root made in a root gets them too, credentials included.
# A root is entered with pivot_root in a private mount and PID namespace: its
# own /proc, /sys, /dev and /run, every mount gone with the namespace (and
# every process), and user namespaces still work inside (chroot would refuse
# them).
set -euo pipefail
self=$(realpath "$0")

machine_release() { (. /etc/os-release && echo "$VERSION_CODENAME"); }

settings() {
    local file
    for file in /etc/apt/auth.conf.d/* /etc/apt/apt.conf.d/*; do
        [ -f "$file" ] || continue
        [[ $file == /etc/apt/apt.conf.d/* ]] && dpkg-query -S "$file" >/dev/null 2>&1 && continue
        echo "$file"
    done
}

# rewrite_sources MACHINE RELEASE FILE: a sources file of the machine's
# release, for RELEASE. Unstable (sid) has no -updates, -security or
# -backports suite: only the release's own suite is kept, renamed, from
# each file. Unstable's and testing's Release files expire within a week,
# and a mirror that is a snapshot (a frozen copy) serves them expired: their
# dates go unchecked. A stable release's never expire.
rewrite_sources() {
    local machine=$1 release=$2 file=$3
    case "$release" in
    sid | unstable)
        if [[ $file == *.sources ]]; then
            awk -v machine="$machine" -v release="$release" 'BEGIN { RS = ""; ORS = "\n\n" }
                { for (i = 1; i <= NF; i++) if ($i == machine) {
                    sub(/Suites:[^\n]*/, "Suites: " release "\nCheck-Valid-Until: no"); print; next } }' "$file"
        else
            grep -E "^[^#]*[[:space:]]$machine[[:space:]]" "$file" |
                sed -E "s/[[:space:]]$machine[[:space:]]/ $release /; s/^deb(-src)? /&[check-valid-until=no] /"
        fi
        ;;
    forky | testing)
        if [[ $file == *.sources ]]; then
            sed "s/\\<$machine\\>/$release/g; s/^Suites:.*/&\nCheck-Valid-Until: no/" "$file"
        else
            sed "s/\\<$machine\\>/$release/g; s/^deb\\(-src\\)\\? /&[check-valid-until=no] /" "$file"
        fi
        ;;
    *) sed "s/\\<$machine\\>/$release/g" "$file" ;;
    esac
}

sources() { # sources RELEASE FOLDER
    local machine file found=0 target
    machine=$(machine_release)
    mkdir -p "$2"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && grep -q "^[^#]*\\<$machine\\>" "$file" || continue
        target=$2/$(basename "$file")
        rewrite_sources "$machine" "$1" "$file" >"$target"
        [ -s "$target" ] || { rm "$target"; continue; }
        echo "$target"
        found=1
    done
    [ "$found" -eq 1 ] || { echo "no Debian sources on this machine to derive $1's from" >&2; return 1; }
}

# The certificate authorities the machine adds to Debian's (its network may
# reach the registries through a proxy that only they vouch for).
authorities=/usr/local/share/ca-certificates

# mount_apt ROOT: the machine's apt settings and certificate authorities,
# read-only, into ROOT (in a mount namespace of the caller's).
mount_apt() {
    local file target
    if [ -d "$authorities" ]; then
        mkdir -p "$1$authorities"
        mount --bind -o ro "$authorities" "$1$authorities"
    fi
    settings | while read -r file; do
        target=$1$file
        mkdir -p "$(dirname "$target")"
        [ -e "$target" ] || : >"$target"
        mount --bind -o ro "$file" "$target"
    done
}

# Removes the empty files that mount_apt's mount points were.
remove_mount_points() {
    local file
    settings | while read -r file; do
        [ -s "$1$file" ] || rm -f "$1$file"
    done
}

make_root() { # make_root RELEASE DIR [MMDEBSTRAP-OPTION...]
    local release=$1 dir=$2 listed work status=0
    [ "$release" != this ] || release=$(machine_release)
    shift 2
    work=$(mktemp -d)
    listed=$(sources "$release" "$work") || { rm -rf "$work"; return 1; }
    mapfile -t listed <<<"$listed"
    unshare --mount --propagation private \
        mmdebstrap --quiet --variant=minbase --dpkgopt=force-unsafe-io "$@" \
        --setup-hook="bash '$self' --mount-apt \"\$1\"" "$release" "$dir" "${listed[@]}" || status=$?
    rm -rf "$work"
    [ -d "$dir" ] && remove_mount_points "$dir"
    return "$status"
}

copy_apt() { # copy_apt ROOT
    local file
    settings | while read -r file; do
        cp --parents --preserve=mode "$file" "$1"
    done
}

# Inside the new namespaces: the root's own /proc, /sys, /dev, /run, the
# machine's apt files and name servers, then pivot_root into it and run the
# command there. This shell stays as the namespace's first process, which
# reaps orphans, and the namespace ends with it.
enter_root() { # enter_root ROOT [NAME=VALUE...] COMMAND...
    local root=$1
    shift
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    mount --make-rprivate /
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    mkdir -m 1777 "$root/run/lock"
    mount_apt "$root"
    cd "$root"
    mkdir -p .machine
    pivot_root . .machine
    chroot . /bin/sh -c 'umount -l /.machine && rmdir /.machine && cd / && exec "$@"' \
        sh env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 "$@"
}

case "${1:-}" in
make)
    copy=false
    if [ "${2:-}" = --copy-apt ]; then
        copy=true
        shift
    fi
    [ $# -ge 3 ] || { echo "usage: $0 make [--copy-apt] RELEASE DIR [MMDEBSTRAP-OPTION...]" >&2; exit 2; }
    shift
    make_root "$@"
    if $copy; then copy_apt "$2"; fi
    ;;
run)
    [ $# -ge 3 ] || { echo "usage: $0 run DIR [NAME=VALUE...] COMMAND..." >&2; exit 2; }
    shift
    exec unshare --mount --pid --fork --kill-child bash "$self" --enter "$(realpath "$1")" "${@:2}"
    ;;
settings)
    settings
    ;;
sources)
    [ $# -eq 3 ] || { echo "usage: $0 sources RELEASE FOLDER" >&2; exit 2; }
    sources "$2" "$3"
    ;;
--mount-apt) # mmdebstrap's setup hook
    mount_apt "$2"
    ;;
--enter) # inside run's namespaces
    shift
    enter_root "$@"
    ;;
*)
    echo "usage: $0 make|run|settings|sources ..." >&2
    exit 2
    ;;
esac
