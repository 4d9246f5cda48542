// What a printed PDF holds: where its image is placed and the pixels it stores.
#ifndef PDF_CHECK_H
#define PDF_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

struct Placement {
    int    images = 0;                  // image drawings (Do) on page 1
    double a = 0, b = 0, c = 0, d = 0;  // the matrix in force at the last of them, in points
};

// Where page 1 of `pdf` draws its images, read from its content stream (qpdf writes a readable
// copy into `scratch`, a folder of the caller's).
Placement placement(const std::string& pdf, const std::string& scratch);

// The stored pixels of the PDF's first image as 0xRRGGBB, extracted by pdfimages into `scratch`;
// empty if there is none.
std::vector<std::uint32_t> image_pixels(const std::string& pdf, const std::string& scratch,
                                        int& width, int& height);

// Where `pdf` differs from the picture printed alone on page 1, `points` wide, unrotated and in
// proportion (its height within `height_slack` points: a printer's dots may round it), its 640 x
// 480 pixels stored exactly; "" where it does not. `scratch` as above.
std::string print_difference(const std::string& pdf, const std::string& scratch, double points,
                             double height_slack = 0.01);

#endif  // PDF_CHECK_H
