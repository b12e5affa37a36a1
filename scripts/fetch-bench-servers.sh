#!/usr/bin/env bash
# The TFTP servers the benchmark compares with, unpacked under the given folder and never installed
# (the packages conflict with each other, and installing them starts services).
set -euo pipefail

target="${1:?usage: fetch-bench-servers.sh FOLDER}"
root="$target/bench-servers"
[[ -x "$root/usr/sbin/in.tftpd" && -x "$root/usr/sbin/atftpd" ]] && exit 0

mkdir -p "$root"
debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT
# apt's sandbox user must be able to write the download folder.
chmod 777 "$debs"
(cd "$debs" && apt-get download tftpd-hpa atftpd >/dev/null)
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$root"; done
echo "fetch-bench-servers: unpacked tftpd-hpa and atftpd under $root"
