// Rosterly's program main: the glyph module, then the data module (which connects to the
// database server), then either the main window or the connection-failure window. At the end
// the main window, the data module and the glyph module are freed in that order; the
// application log is written last, when the program's static objects go.
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ConnectionFailDlg.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/Application.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/TerminationSignal.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    TcvApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Rosterly"));
    application.setWindowIcon(ProgramIcon(QStringLiteral("CO2_TELEPHONE")));
    RefuseUnknownArguments();
    // SIGTERM (a session ending, a test harness) ends the program the normal way: before the
    // main window shows it leaves the running dialog's loop, afterwards it closes the window with
    // its saving of settings.
    CloseWindowOnTermination(nullptr);

    cvGlyfs = new TcvGlyfs(&application);
    dmCR = new TdmCR(&application);

    int result = 0;
    if (!dmCR->FConnected) {
        // No server: the report is the only window; then the modules go and the program ends.
        ShowConnectionFailure(*dmCR);
    } else {
        Application().OnHelp = [](int command, int data, bool& callHelp) {
            return dmCR && dmCR->AppEventsHelp(command, data, callHelp);
        };
        try {
            ContactForm = new TContactForm;
        } catch (...) {
            // The databases could not be opened: say why and end in order, rather than show a
            // window over closed tables.
            const QString message = ExceptionMessage(std::current_exception());
            Applog->Add(QStringLiteral("Termination"), "The main window could not be made: " + message);
            MessageDlg(QStringLiteral("Rosterly could not open its databases.\r\r") + message, mtError,
                       Buttons({mbOK}));
            result = 1;
        }
        if (ContactForm && !Application().Terminated()) {
            Application().SetMainForm(ContactForm);
            CloseWindowOnTermination(ContactForm);
            ContactForm->show();
            result = QCoreApplication::exec();
        }
        Application().OnHelp = nullptr;
    }

    // Newest first while the application still runs, so the modules' closing steps can report.
    delete ContactForm.data();
    delete dmCR.data();
    delete cvGlyfs.data();
    return result;
}
