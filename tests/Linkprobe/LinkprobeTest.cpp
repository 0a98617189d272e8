// The real linkprobe program as a person sees it: started on a private X server with a
// private home, its window found by title and saved as a screenshot, then ended by SIGTERM
// through its window's normal close path.
#include "tests/support/XvfbSession.h"

#include <QImage>
#include <gtest/gtest.h>

using corvane::test::GuiProgramRun;
using corvane::test::SaveTestArtefact;
using corvane::test::XvfbDisplay;

TEST(LinkprobeProgram, ShowsItsWindowOnARealDisplayAndEndsCleanlyOnSigterm) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    GuiProgramRun run(display, "linkprobe");
    ASSERT_TRUE(run.Start()) << run.Output().toStdString();

    const std::optional<unsigned> window = display.WaitForWindow("Corvane/Nexus Connection Analyser");
    ASSERT_TRUE(window) << display.Log().toStdString() << run.Output().toStdString();
    const QImage shot = display.Grab(*window);
    EXPECT_GE(shot.width(), 200);
    EXPECT_GE(shot.height(), 150);
    EXPECT_FALSE(SaveTestArtefact(shot, "main-window").isEmpty());

    EXPECT_EQ(run.Terminate(), 0) << run.Output().toStdString();
    EXPECT_FALSE(run.Running());
}
