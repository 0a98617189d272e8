// Rosterly's program main: the glyph module, then the data module (which connects to the
// database server), then either the main window or the connection-failure window.
#include "CRDataModule.h"
#include "ConnectionFailDlg.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "platform/os/Application.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    TcvApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Rosterly"));

    cvGlyfs = new TcvGlyfs(&application);
    dmCR = new TdmCR(&application);

    if (!dmCR->FConnected) {
        // No server: the report is the only window; then the modules go and the program ends.
        ShowConnectionFailure(*dmCR);
        delete dmCR.data();
        delete cvGlyfs.data();
        return 0;
    }

    // Connected: the main window (the contact form) becomes the application's main form here
    // and the message loop runs until it closes. A build without the main window ends at once.

    // Windows and modules are freed newest first while the application still runs, so the
    // data module's closing steps can still report; the application log is written last, when
    // the program's static objects go.
    delete dmCR.data();
    delete cvGlyfs.data();
    return 0;
}
