# Sourced by the print benchmarks: a private cupsd with a cups-pdf queue as its default.
#   private_cups_start WORK QUEUE   starts it in the new folder WORK and exports CUPS_SERVER;
#                                   sets cups_log to the queue's cups-pdf log
#   private_cups_stop               stops it; removes the PDFs its log names, the log, and
#                                   cups-pdf's folders if it made them (the caller removes WORK)
# Root only: cups-pdf writes root's PDFs into /root/PDF.
cups_pid=
cups_log=
cups_made_spool=
cups_made_out=

private_cups_start() {
    local work=$1 queue=$2
    cups_log=/var/log/cups/cups-pdf-${queue}_log
    [[ -e /var/spool/cups-pdf/SPOOL ]] || cups_made_spool=1
    [[ -e /root/PDF ]] || cups_made_out=1
    mkdir -p "$work"/{spool,cache,state,log,tmp}
    chmod 1777 "$work/tmp"
    # Job numbers of this daemon's own: cups-pdf names PDFs after title and number.
    echo "NextJobId $((($$ % 1000000) * 1000 + 1))" >"$work/cache/job.cache"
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
    lpadmin -p "$queue" -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd -o PDFVer=1.4 \
        2>/dev/null
    lpadmin -d "$queue"
}

private_cups_stop() {
    if [[ -n $cups_pid ]]; then
        kill "$cups_pid" 2>/dev/null || true
        wait "$cups_pid" 2>/dev/null || true
    fi
    if [[ -n $cups_log && -f $cups_log ]]; then
        sed -n 's/.*output filename created: //p' "$cups_log" | while read -r f; do rm -f "$f"; done
        rm -f "$cups_log"
    fi
    [[ -z $cups_made_spool ]] || rmdir /var/spool/cups-pdf/SPOOL 2>/dev/null || true
    [[ -z $cups_made_out ]] || rmdir /root/PDF 2>/dev/null || true
}
