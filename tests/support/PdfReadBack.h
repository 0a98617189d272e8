// Reading a written PDF back with poppler-utils: its words with their places, its page sizes.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace corvane::test {

/// One word of a PDF: its page (from 1) and the corners of its box in millimetres.
struct PdfWord {
    int page = 0;
    QString text;
    double x = 0; ///< left
    double y = 0; ///< top
    double right = 0;
    double bottom = 0;
};

/// The words of `pdf` in reading order (pdftotext -bbox).
std::vector<PdfWord> PdfWords(const QString& pdf);

/// Each page's size in points, "595 x 842" (pdfinfo).
QStringList PdfPageSizes(const QString& pdf);

} // namespace corvane::test
