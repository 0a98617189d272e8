/*
 * Checks TcvImageList, which fills itself from BITMAP resources whose names start with its prefix,
 * and GetResourceList, which lists a module's BITMAP directory. Some tests use the built-in
 * pictures; the index test compiles its own binary resource module with Qt's rcc and loads it, so
 * each name's position in the directory text decides its index.
 */
#include "Library/cvImageList.h"

#include "tests/support/TestSupport.h"
#include "Library/cvResUtils.h"

#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Square test picture whose top-left pixel is fuchsia, the colour the list makes transparent.
QImage solid(int size, QColor colour) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixelColor(0, 0, QColor(255, 0, 255));
    return image;
}

// Compiles a resource module of BITMAP resources with an explicit directory. Names listed in
// `missing` are in the directory but have no picture.
QString buildModule(const QTemporaryDir& dir, const QStringList& directory,
                    const QMap<QString, QImage>& pictures) {
    // Every file sits under the BITMAP prefix; directory.txt, one name per line, fixes the listing
    // order, and a name absent from pictures gets no file.
    QString qrc =
        "<RCC><qresource prefix=\"/resources/BITMAP\">\n<file alias=\"directory.txt\">directory.txt</file>\n";
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        EXPECT_TRUE(it.value().save(dir.filePath(it.key() + ".png")));
        qrc += "<file alias=\"" + it.key() + "\">" + it.key() + ".png</file>\n";
    }
    qrc += "</qresource></RCC>\n";
    corvane::test::writeFile(dir.filePath("module.qrc"), qrc.toUtf8());
    corvane::test::writeFile(dir.filePath("directory.txt"), directory.join('\n').toUtf8());
    // rcc comes from the running Qt's executables folder and runs inside the temporary directory,
    // where the relative names resolve.
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(rcc, {"-binary", "module.qrc", "-o", "module.rcc"});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return dir.filePath("module.rcc");
}

TEST(cvImageListTest, PrefixIsStoredUpperCasedAndChoosesThePictures) {
    TcvImageList list;
    EXPECT_EQ(list.ResPrefix(), "CVTBTN24S");
    EXPECT_EQ(list.Count(), 171);
    list.SetResPrefix("cvtbtn24h");
    EXPECT_EQ(list.ResPrefix(), "CVTBTN24H");
    EXPECT_EQ(list.Count(), 171);
    // Lower-case input is stored upper-cased, and every name in NameList begins with the prefix
    // and an underscore.
    EXPECT_TRUE(list.NameList().first().startsWith("CVTBTN24H_"));
}

TEST(cvImageListTest, PrefixMatchingNothingGivesAnEmptyList) {
    TcvImageList list;
    // The second prefix differs from a real one only in its last letter, so a near match finds
    // nothing either.
    for (const char* prefix : {"NOSUCHPREFIX", "CVTBTN24X"}) {
        list.SetResPrefix(prefix);
        EXPECT_EQ(list.Count(), 0) << prefix;
        EXPECT_TRUE(list.NameList().isEmpty());
        EXPECT_EQ(list.FindBitmap("DB1_FIRST"), -1);
    }
}

TEST(cvImageListTest, WrongSizedOrMissingPictureKeepsTheIndexesOfTheOthers) {
    QTemporaryDir dir;
    const QStringList directory = {"CVTBTN24S_A_FIRST", "CVTBTN24S_B_MISSING", "CVTBTN24S_C_BIG",
                                   "CVTBTN24S_D_LAST", "OTHER_PICTURE"};
    const QString module = buildModule(dir, directory,
                                       {{"CVTBTN24S_A_FIRST", solid(24, Qt::red)},
                                        {"CVTBTN24S_C_BIG", solid(32, Qt::green)},
                                        {"CVTBTN24S_D_LAST", solid(24, Qt::blue)},
                                        {"OTHER_PICTURE", solid(24, Qt::black)}});
    QStringList listed;
    GetResourceList("bitmap", listed, module);
    // The listing gives the directory back unchanged, including the name without a picture and the
    // one without the prefix.
    EXPECT_EQ(listed, directory);

    TcvImageList list;
    list.LoadBitmapsFrom(module);
    // Only the four prefixed names count; each keeps its directory position, and FindBitmap looks
    // up the part after the prefix and underscore.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.FindBitmap("D_LAST"), 3);
    EXPECT_EQ(list.FindBitmap("C_BIG"), 2);
    // The 32-pixel picture still takes slot 2 and is held at the list's 24-by-24 size.
    EXPECT_EQ(list.Pixmap(2).size(), QSize(24, 24));
    EXPECT_EQ(list.Pixmap(3).toImage().pixelColor(12, 12), QColor(Qt::blue));
    EXPECT_EQ(list.Pixmap(1).toImage().pixelColor(12, 12).alpha(), 0) << "the missing picture is blank";
    EXPECT_EQ(list.Pixmap(0).toImage().pixelColor(0, 0).alpha(), 0) << "fuchsia is transparent";
}

TEST(cvImageListTest, ModuleWithoutBitmapsGivesAnEmptyNameList) {
    QTemporaryDir dir;
    QStringList listed = {"stale"};
    // Each call empties the list first: a missing file, a file that is not a module, and the ICON
    // type with no module given all leave it empty.
    GetResourceList("BITMAP", listed, dir.filePath("no-such-module.rcc"));
    EXPECT_TRUE(listed.isEmpty());
    corvane::test::writeFile(dir.filePath("not-a-module.rcc"), "plain text");
    listed = QStringList{"stale"};
    GetResourceList("BITMAP", listed, dir.filePath("not-a-module.rcc"));
    EXPECT_TRUE(listed.isEmpty());
    GetResourceList("ICON", listed);
    EXPECT_TRUE(listed.isEmpty());
}

} // namespace
