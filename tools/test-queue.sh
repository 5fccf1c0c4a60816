#!/usr/bin/env bash
# The print queue of the tests (run by tools/test.sh before the tests, never
# by the set-up or the demo): the script player's printing tests print to
# the queue "flivo-test", which they name through PRINTER. It is a
# file-device queue through CUPS's text filter (its jobs land in
# /var/spool/flivo-print/job.txt); file devices need "FileDevice Yes" in
# the CUPS configuration. The scheduler is started by hand where no init
# system runs it (containers). The system's default destination is left as
# it is.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
  if ! grep -q '^FileDevice Yes' /etc/cups/cups-files.conf; then
    echo 'FileDevice Yes' | $SUDO tee -a /etc/cups/cups-files.conf >/dev/null
  fi
  $SUDO cupsd
  for _ in $(seq 50); do
    lpstat -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.1
  done
fi
if ! lpstat -v flivo-test >/dev/null 2>&1; then
  $SUDO mkdir -p /var/spool/flivo-print
  $SUDO lpadmin -p flivo-test -E -v file:///var/spool/flivo-print/job.txt \
    -m drv:///cupsfilters.drv/textonly.ppd
fi
