#!/usr/bin/env bash
# The shipped DLL's export table names GetGMQuorvel and the members of both
# interface classes and no test seam; the test build's names the seam too.
#   exports_check.sh <objdump> <Quorvel.dll> <test build of Quorvel.dll>
set -euo pipefail
shipped=$("$1" -p "$2")
testing=$("$1" -p "$3")
status=0
for name in GetGMQuorvel CGMFunctionInterface CNetSendInterface; do
  if ! grep -q "$name" <<<"$shipped"; then
    echo "exports_check: $name is not exported"
    status=1
  fi
done
if grep -q QuorvelSetMessageBoxHook <<<"$shipped"; then
  echo "exports_check: the shipped DLL exports the test seam QuorvelSetMessageBoxHook"
  status=1
fi
if ! grep -q QuorvelSetMessageBoxHook <<<"$testing"; then
  echo "exports_check: the test build does not export QuorvelSetMessageBoxHook"
  status=1
fi
exit $status
