/*
 * Checks that the module file name is the running executable and that the version text is built as
 * major.minor (Build patch.0).
 */
#include "Library/cvWinUtils.h"
#include "CorvaneVersion.h"

#include <QCoreApplication>
#include <QFont>
#include <QWidget>
#include <gtest/gtest.h>

TEST(cvWinUtilsTest, ProgramFileAndVersionText) {
    QWidget window;
    EXPECT_EQ(ModuleFileName(&window), QCoreApplication::applicationFilePath());
    EXPECT_EQ(FileVersionString(&window), QString("%1.%2 (Build %3.0)")
                                              .arg(CORVANE_VERSION_MAJOR)
                                              .arg(CORVANE_VERSION_MINOR)
                                              .arg(CORVANE_VERSION_PATCH));
}
