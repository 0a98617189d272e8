// Rosterly's program main: the glyph module, then the data module (which connects to the
// database server), then either the main window or the connection-failure window. At the end
// the main window, the data module and the glyph module are freed in that order; the
// application log is written while the application still runs (so a failure can be shown)
// and once more, with its last lines, when the program's static objects go.
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ConnectionFailDlg.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Field.h"
#include "platform/os/Application.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/TerminationSignal.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>

namespace {

// A pending edit that cannot be posted while the program is told to end is dropped, so the
// program can end; its values go to the application log first, so what the user typed can
// still be found.
void dropPendingEdits() {
    if (!dmCR)
        return;
    for (TnxDatabase* database : {dmCR->contactDB, dmCR->commonDB})
        for (TDataSet* dataSet : database->DataSets()) {
            if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
                continue;
            Applog->Add(QStringLiteral("Termination"),
                        QStringLiteral("The %1 of %2 could not be posted and was dropped; its values follow.")
                            .arg(dataSet->State() == dsInsert ? QStringLiteral("new record")
                                                              : QStringLiteral("pending edit"),
                                 dataSet->Name()));
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                const TField* field = dataSet->Fields(i);
                Applog->Add(QStringLiteral("Termination"),
                            dataSet->Name() + QLatin1Char('.') + field->FieldName() + QStringLiteral(": ") +
                                (field->IsNull() ? QString() : field->AsString()));
            }
            dataSet->Cancel();
        }
}

} // namespace

int main(int argc, char** argv) {
    TcvApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Rosterly"));
    application.setWindowIcon(ProgramIcon(QStringLiteral("CO2_TELEPHONE")));
    RefuseUnknownArguments();
    // SIGTERM (a session ending, a test harness) ends the program the normal way at any stage:
    // before the main window shows it ends the running dialog and the start-up steps, afterwards
    // it closes the modal windows and then the main window with its saving of settings. An edit
    // that cannot be posted then is dropped with its values logged.
    CloseWindowOnTermination(nullptr);
    SetTerminationFallback(dropPendingEdits);

    cvGlyfs = new TcvGlyfs(&application);
    dmCR = new TdmCR(&application);

    int result = 0;
    if (Application().Terminated()) {
        // Told to end while connecting: neither window is shown.
    } else if (!dmCR->FConnected) {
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
    SetTerminationFallback(nullptr);
    Applog->Write();
    return result;
}
