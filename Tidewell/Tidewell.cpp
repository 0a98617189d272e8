// Tidewell's program main: the application log from the first instruction to the last (in the
// documents folder, as every program's), the importer's only window as the main window, the
// message loop. Its importer ini file lives in the user's settings folder; its settings are the
// machine's, written to this user's overlay unless an administrator starts it with
// --machine-settings to write the machine's own file below /etc. Any other argument is
// refused. SIGTERM closes the window as its title-bar button does, so the settings and the log
// are written.
#include "Tidewell/Mainform.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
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
    application.setWindowIcon(ProgramIcon(QStringLiteral("DB2_IMPORT_DATA")));
    RefuseUnknownArguments({QStringLiteral("--machine-settings")});
    if (QCoreApplication::arguments().contains(QStringLiteral("--machine-settings")))
        qputenv("CORVANE_WRITE_MACHINE_SETTINGS", "1");
    Application();
    // From the first moment: the window connects and may prompt while it is made.
    CloseWindowOnTermination(nullptr);

    const QString folder = ProgramFilesFolder();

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
