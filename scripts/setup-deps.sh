#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (and those of the groups named as
# arguments); does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libsqlite3-tcl sqlite3
  tcl8.6 tcl8.6-dev
  libssl-dev libcurl4-openssl-dev libxml2-dev openssl
  libcrypto++-dev libcrypto++-utils
  libsystemd-dev
  clang libclang-rt-14-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  libpam0g-dev libpam-pwdfile
  tftp-hpa atftp curl iproute2
  libwrap0 libpcre2-8-0
  python3-aiosmtpd
  nlohmann-json3-dev python3 python3-impacket samba util-linux
  libxml2-dev
  # console
  qt6-base-dev libvncserver-dev freerdp2-x11 libxcb1-dev libxcb-keysyms1-dev xdg-utils
  xvfb x11vnc x11-xserver-utils freerdp2-shadow-x11 fonts-dejavu-core
  # vcsim: the Go vCenter simulator of the VMware tests (tools/vcsim), built offline from these
  golang-go golang-github-vmware-govmomi-dev
  # termservers: the SRV lookup of a domain's directory, and the slapd the directory tests start
  python3-dnspython slapd
  # file type descriptions from the shared MIME database
  shared-mime-info
)

# Packages only one script needs, installed when it names its group: `setup-deps.sh load` for
# scripts/test-under-load.sh.
declare -A groups=([load]="stress-ng")
for group in "$@"; do
  [[ -n "${groups[$group]:-}" ]] || { echo "setup-deps: no group named $group" >&2; exit 2; }
  read -ra more <<<"${groups[$group]}"
  packages+=("${more[@]}")
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup-deps: installing ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
