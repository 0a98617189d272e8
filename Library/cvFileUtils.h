// File-name helpers.
#pragma once

#include <QChar>
#include <QString>

/// The file name with each of \ ? | > < : / * and the double quote replaced by `replacement`.
QString CleanFileName(const QString& fileName, QChar replacement);
