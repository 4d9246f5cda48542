#!/bin/sh
# A CUPS backend for the tests' private daemons: the job's PostScript, as the cups-pdf PPD's
# filters made it, becomes a PDF in the daemon's own folder ($CUPS_SERVERROOT/pdf), with
# Ghostscript called as cups-pdf calls it. cups-pdf itself writes into folders shared by every
# daemon on the machine (/root/PDF, /var/spool/cups-pdf, /var/log/cups), whatever its caller.
# Each finished PDF gets a line in $CUPS_SERVERROOT/pdf.log, appended once the file is whole.
# cupsd runs it as root when it is 0700: copy it into the daemon's ServerBin/backend.
# Arguments (cupsd's): job user title copies options [file]; none to list devices.
[ $# -eq 0 ] && exit 0
out=$CUPS_SERVERROOT/pdf
pdf=$out/job-$1.pdf
mkdir -p "$out"
# PDF 1.4 (cups-pdf's PDFVer=1.4): at 1.2 Ghostscript resamples Wine's indexed image.
gs -q -dCompatibilityLevel=1.4 -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite \
    -sOutputFile="$pdf.part" -dAutoRotatePages=/PageByPage -dAutoFilterColorImages=false \
    -dColorImageFilter=/FlateEncode -dPDFSETTINGS=/prepress -c -f "${6:--}" || {
    echo "ERROR: Ghostscript could not make $pdf" >&2
    rm -f "$pdf.part"
    exit 1
}
mv "$pdf.part" "$pdf"
echo "PDF creation successfully finished: $pdf" >>"$CUPS_SERVERROOT/pdf.log"
