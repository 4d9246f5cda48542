// Reads printed PDFs back with qpdf and pdfimages.
#include "pdf_check.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "x11_screen.h"

namespace {

// Follows q, Q and cm through page 1's content stream (made readable by qpdf's QDF form) up to
// each Do: the matrix there maps the image's unit square onto the page, in points.
Placement placed_in(const std::string& qdf) {
    Placement    got;
    const size_t page  = qdf.find("%% Contents for page 1");
    const size_t start = qdf.find("stream\n", page);
    const size_t stop  = qdf.find("endstream", start);
    // A failed search carries through, because find() started at npos returns npos again, so one
    // test after all three covers each. The empty result has images 0, which print_difference()
    // reports.
    if (page == std::string::npos || start == std::string::npos || stop == std::string::npos) {
        return got;
    }
    std::istringstream               ops(qdf.substr(start + 7, stop - start - 7));
    std::vector<std::vector<double>> saved;
    std::vector<double>              ctm = {1, 0, 0, 1, 0, 0}, operands;
    for (std::string op; ops >> op;) {
        char*        end   = nullptr;
        const double value = std::strtod(op.c_str(), &end);
        // Only a token that strtod consumes whole is an operand. "0.75" is stored, while "/Im0"
        // and "cm" go on to the operator tests.
        if (end != op.c_str() && *end == '\0') {
            operands.push_back(value);
            continue;
        }
        if (op == "q") saved.push_back(ctm);
        // A Q without a matching q leaves the matrix as it is.
        if (op == "Q" && !saved.empty()) {
            ctm = saved.back();
            saved.pop_back();
        }
        if (op == "cm" && operands.size() >= 6) {
            const double* m = &operands[operands.size() - 6];
            // The new matrix goes on the left, so the latest cm acts on the image first. After "1
            // 0 0 1 10 20 cm", "480 0 0 360 0 0 cm" gives 480 0 0 360 10 20: the size is scaled,
            // but the earlier offset is not.
            ctm = {m[0] * ctm[0] + m[1] * ctm[2],          m[0] * ctm[1] + m[1] * ctm[3],
                   m[2] * ctm[0] + m[3] * ctm[2],          m[2] * ctm[1] + m[3] * ctm[3],
                   m[4] * ctm[0] + m[5] * ctm[2] + ctm[4], m[4] * ctm[1] + m[5] * ctm[3] + ctm[5]};
        }
        // The count carries over while the matrix is replaced. The offsets ctm[4] and ctm[5] are
        // dropped, so callers can check size and rotation but not position.
        if (op == "Do") got = {got.images + 1, ctm[0], ctm[1], ctm[2], ctm[3]};
        // Operands belong to the next operator only; left in place, they could be taken for those
        // of a later cm.
        operands.clear();
    }
    return got;
}

// The stored pixels of the PDF's one image as 0xRRGGBB, extracted by pdfimages as a PPM.
}  // namespace

Placement placement(const std::string& pdf, const std::string& scratch) {
    const std::string qdf  = scratch + "/qdf.pdf";
    const std::string qpdf = "qpdf --qdf --object-streams=disable '" + pdf + "' '" + qdf + "'";
    // qpdf also exits nonzero when it only has warnings, so such a PDF counts as having no images.
    if (std::system(qpdf.c_str()) != 0) return {};
    return placed_in(contents(qdf));
}

std::vector<std::uint32_t> image_pixels(const std::string& pdf, const std::string& scratch,
                                        int& width, int& height) {
    const std::string prefix = scratch + "/image";
    if (std::system(("pdfimages '" + pdf + "' '" + prefix + "'").c_str()) != 0) return {};
    std::istringstream ppm(contents(prefix + "-000.ppm"));
    std::string        magic;
    int                maximum = 0;
    ppm >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more, as >>
    // would, could swallow pixel bytes that look like whitespace.
    ppm.get();
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return {};
    std::vector<std::uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (auto& p : out) {
        unsigned char rgb[3] = {};
        ppm.read(reinterpret_cast<char*>(rgb), 3);
        p = static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
    // A short file sets the stream's fail state during the loop, so truncated pixels come back as
    // an empty vector, with width and height already set.
    return ppm ? out : std::vector<std::uint32_t>{};
}

std::string print_difference(const std::string& pdf, const std::string& scratch, double points,
                             double height_slack) {
    const Placement    placed = placement(pdf, scratch);
    std::ostringstream said;
    if (placed.images != 1) said << placed.images << " images drawn; ";
    // 0.75 is 480 / 640: 480 points wide must be 360 high. A mirrored image fails too, since its a
    // or d is negative.
    if (std::fabs(placed.a - points) > 0.01 || std::fabs(placed.d - points * 0.75) > height_slack ||
        placed.b != 0 || placed.c != 0) {
        said << "placed [" << placed.a << " " << placed.b << " " << placed.c << " " << placed.d
             << "], not " << points << " x " << points * 0.75 << " pt unrotated; ";
    }
    int        width = 0, height = 0;
    const auto pixels = image_pixels(pdf, scratch, width, height);
    if (width != 640 || height != 480) {
        said << "stored " << width << " x " << height << "; ";
    } else if (const std::string d = first_difference_from_picture(pixels); !d.empty()) {
        said << d;
    }
    return said.str();
}
