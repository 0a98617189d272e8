// Linkprobe's program main: the application, the analyser's only window, the message loop.
// It takes no command-line argument. SIGTERM closes the window as its title-bar button does.
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Linkprobe/Mainform.h"
#include "platform/os/Application.h"
#include "platform/os/TerminationSignal.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    TcvApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Linkprobe"));
    application.setWindowIcon(ProgramIcon(QStringLiteral("CO2_LIGHTNING_BOLT")));
    RefuseUnknownArguments();
    Application(); // the component library's application object, from the first moment
    // From the first moment too: the window may tell of an unreadable log while it is made.
    CloseWindowOnTermination(nullptr);

    int result = 0;
    {
        TForm31 form;
        if (!Application().Terminated()) {
            form.show();
            CloseWindowOnTermination(&form);
            result = application.exec();
        }
    }
    return result;
}
