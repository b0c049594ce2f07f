#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its benchmarks need, when missing.
# The list lives in tools/debian-packages.txt; tools/check-deps.sh keeps it complete.
set -euo pipefail
cd "$(dirname "$0")"

mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' debian-packages.txt)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
install() { $sudo apt-get install -y -qq --no-install-recommends "$@"; }
# The server package would make and start a cluster of the machine on port 5432: postgresql-common
# comes first, so that its settings say not to before postgresql-15 is unpacked.
if printf '%s\n' "${missing[@]}" | grep -qx 'postgresql-[0-9]*'; then
    dpkg-query -W -f='${Status}' postgresql-common 2>/dev/null | grep -q 'install ok installed' ||
        install postgresql-common
    conf=/etc/postgresql-common/createcluster.conf
    if ! grep -Eq '^[[:space:]]*create_main_cluster[[:space:]]*=[[:space:]]*false' "$conf"; then
        $sudo sed -i -E '/^[[:space:]]*#?[[:space:]]*create_main_cluster[[:space:]]*=/d' "$conf"
        echo 'create_main_cluster = false' | $sudo tee -a "$conf" >/dev/null
    fi
fi
install "${missing[@]}"
