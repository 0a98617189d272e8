/*
 * Returns a copy of a file name with each forbidden character swapped for the replacement.
 */
#include "Library/cvFileUtils.h"

QString CleanFileName(const QString& fileName, QChar replacement) {
    static const QString forbidden = QStringLiteral("\\?|><:/*\"");
    QString out = fileName;
    for (QChar& c : out)
        if (forbidden.contains(c))
            c = replacement;
    return out;
}
