// Small helpers every test program may use: where the sources and built programs are,
// and files written by the test itself.
#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace corvane::test {

/// The source tree's root folder.
QString sourceDir();

/// The build tree's root folder.
QString binaryDir();

/// The path of a program built by this project ("corvane-dbserver", "rosterly", ...).
QString programPath(const QString& name);

/// The private home folder of this test process.
QString homeDir();

/// Writes bytes to a file (creating folders), failing the test on error.
void writeFile(const QString& path, const QByteArray& bytes);

/// Reads a whole file, failing the test on error.
QByteArray readFile(const QString& path);

/// A picture encoded as PNG.
QByteArray pngOf(const QImage& image);
/// A small valid PNG whose header claims `width` x `height` pixels: a decompression bomb's first
/// bytes.
QByteArray pngClaiming(quint32 width, quint32 height);

/// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

} // namespace corvane::test
