# Sourced by ./play and ./check: installs the Debian packages of tools/setup/packages.txt that
# are missing (as root), or prints the exact command to run and stops. Tools name the extra
# packages they alone need as arguments (tools/fuzz: clang).
tarvok_ensure_packages() {
  local list missing=()
  list="$(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/packages.txt" | grep .) $*"
  for pkg in $list; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Tarvok needs these Debian packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
}
