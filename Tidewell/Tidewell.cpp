// Tidewell's program main: the application log from the first instruction to the last (kept
// beside the program, or in the user's data folder when that is not writable), the importer's
// only window as the main window, the message loop. No command-line argument is read. SIGTERM
// closes the window as its title-bar button does, so the settings and the log are written.
#include "Tidewell/Mainform.h"

#include "Util Units/cvAppLog.h"
#include "platform/os/Application.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TerminationSignal.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char** argv) {
    TcvApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tidewell"));
    Application();
    // From the first moment: the window connects and may prompt while it is made.
    CloseWindowOnTermination(nullptr);

    const QString folder = ProgramFilesFolder();
    Applog->SetPath(QDir(folder).filePath(ProgramBaseName() + QStringLiteral(".Log")));

    int result = 0;
    {
        TCorvaneImportFrm form(folder);
        if (!Application().Terminated()) {
            Application().SetMainForm(&form);
            form.show();
            CloseWindowOnTermination(&form);
            result = application.exec();
        }
    }
    // Written once more when the log goes; this write, while the application runs, can still
    // show the user that the log could not be written.
    Applog->Write();
    return result;
}
