#!/usr/bin/env bash
# ensure_packages as the scripts call it, `ensure_packages ... || exit 1` (which turns off errexit
# inside it), with apt-get and id stood in for: only a package that is there or got installed
# lets the caller go on.
#
#   bash ensure_packages_test.sh scripts/dependencies.sh
set -euo pipefail
dependencies=$(realpath "$1")
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "$1" >>"$STUB_LOG"
case $1 in
    update) exit "$STUB_UPDATE_STATUS" ;;
    install) exit "$STUB_INSTALL_STATUS" ;;
esac
exit 100
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo "$STUB_UID"
STUB
chmod +x "$stubs/apt-get" "$stubs/id"

cases=0
failures=0
# check NAME PACKAGE UID UPDATE-STATUS INSTALL-STATUS EXPECTED-STATUS EXPECTED-APT-CALLS
check() {
    local name=$1 package=$2 status=0
    cases=$((cases + 1))
    : >"$stubs/log"
    PATH="$stubs:$PATH" STUB_LOG="$stubs/log" STUB_UID=$3 STUB_UPDATE_STATUS=$4 STUB_INSTALL_STATUS=$5 \
        bash -c 'set -euo pipefail; source "$1"; ensure_packages "$2" >/dev/null || exit 1; exit 0' \
        - "$dependencies" "$package" 2>/dev/null || status=$?
    local calls
    calls=$(paste -sd ' ' "$stubs/log")
    if [ "$status" != "$6" ] || [ "$calls" != "$7" ]; then
        echo "FAILED: $name: status $status, apt-get calls '$calls'; expected $6 and '$7'"
        failures=$((failures + 1))
    fi
}
absent=spritegif-no-such-package
check "the install fails" "$absent" 0 0 100 1 "update install"
check "the update fails, the install works" "$absent" 0 100 0 0 "update install"
check "both work" "$absent" 0 0 0 0 "update install"
check "not root" "$absent" 1000 0 0 1 ""
check "already installed" bash 0 0 100 0 ""
[ "$failures" -eq 0 ] || exit 1
echo "ensure_packages: $cases cases passed"
