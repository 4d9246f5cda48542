# Sourced by the print benchmarks: a private cupsd with a PDF queue as its default, the queue of
# the tests' fixture: cups-pdf's PPD in front of tests/support/pdf_backend.sh, which writes the
# PDFs into WORK/pdf (cups-pdf itself writes into folders every daemon shares).
#   private_cups_start WORK QUEUE   starts it in the new folder WORK and exports CUPS_SERVER;
#                                   sets cups_log to the backend's log of finished PDFs
#   private_cups_stop               stops it (the caller removes WORK)
# Root only: cupsd runs the backend as root.
cups_pid=
cups_log=

private_cups_start() {
    local work=$1 queue=$2 sub
    local support
    support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/support" && pwd)
    cups_log=$work/pdf.log
    mkdir -p "$work"/{spool,cache,state,log,tmp,bin/backend}
    chmod 1777 "$work/tmp"
    # The system's programs, but for the one backend.
    for sub in filter daemon driver cgi-bin monitor notifier; do
        ln -s "/usr/lib/cups/$sub" "$work/bin/$sub"
    done
    install -m 700 "$support/pdf_backend.sh" "$work/bin/backend/intrf5tr-pdf"
    cat >"$work/cupsd.conf" <<CONF
Listen $work/cups.sock
Browsing No
WebInterface No
<Policy default>
<Limit All>
Order allow,deny
Allow all
</Limit>
</Policy>
CONF
    cat >"$work/cups-files.conf" <<CONF
ServerRoot $work
ServerBin $work/bin
RequestRoot $work/spool
TempDir $work/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
CONF
    cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" &
    cups_pid=$!
    for _ in $(seq 200); do [[ -S $work/cups.sock ]] && break; sleep 0.02; done
    export CUPS_SERVER=$work/cups.sock
    lpadmin -p "$queue" -E -v intrf5tr-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
    lpadmin -d "$queue"
}

private_cups_stop() {
    if [[ -n $cups_pid ]]; then
        kill "$cups_pid" 2>/dev/null || true
        wait "$cups_pid" 2>/dev/null || true
    fi
}
