#!/usr/bin/env bash
# The DLL's export table names GetGMQuorvel and the members of both
# interface classes.   exports_check.sh <objdump> <Quorvel.dll>
set -euo pipefail
table=$("$1" -p "$2")
status=0
for name in GetGMQuorvel CGMFunctionInterface CNetSendInterface QuorvelSetMessageBoxHook; do
  if ! grep -q "$name" <<<"$table"; then
    echo "exports_check: $name is not exported"
    status=1
  fi
done
exit $status
