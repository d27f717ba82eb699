#!/usr/bin/env bash
# Unpacks Debian's 32-bit ARM builds of the AOSP libutils, liblog and libcutils
# (and what they load) into a private root for the ARM cross build, without
# installing them: installing the :armhf packages would pull in the ARM C library
# and upgrade the host's. Needs the armhf architecture in dpkg and its package
# lists (as root: dpkg --add-architecture armhf && apt-get update).
# Usage: fetch-armhf-aosp.sh ROOT VERSION
set -euo pipefail
root="$1"
version="$2"
stamp="$root/.version"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$version" ]]; then
    exit 0
fi

# The AOSP packages at the host's -dev version, so the ARM libraries match the
# headers the build compiles against; their helpers at whatever version is current.
packages=()
for name in android-libutils android-liblog android-libcutils android-libbase \
            android-libbacktrace; do
    packages+=("$name:armhf=$version")
done
packages+=(p7zip-full:armhf)

debs="$root.debs"
rm -rf "$root" "$debs"
mkdir -p "$debs"
if ! (cd "$debs" && apt-get download "${packages[@]}" </dev/null); then
    echo "== could not download the armhf packages ${packages[*]}" >&2
    echo "== as root, add the architecture once: dpkg --add-architecture armhf && apt-get update" >&2
    exit 1
fi
mkdir -p "$root"
for deb in "$debs"/*.deb; do
    dpkg-deb -x "$deb" "$root"
done
# Only the libraries are used; p7zip's programs and the documentation go.
rm -rf "$debs" "$root/usr/bin" "$root/usr/share"
echo "$version" >"$stamp"
