// What the writer of a text message waits for on every key: the compose window recolours the
// whole text on each change. Also the cost of building one SMS e-mail.
#include "bench/BenchSupport.h"

#include "Library/cvWPToolsSyntax.h"
#include "Util Units/cvSMS.h"

#include <QApplication>
#include <QTextCursor>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString messageOf(int length) {
    QString text;
    while (text.size() < length)
        text += QStringLiteral("Your appointment is at ten tomorrow.\n");
    return text.left(length);
}

// One key typed in the middle and the recolouring the change handler runs.
void KeyTypedAndRecoloured(benchmark::State& state) {
    TWPRichText editor;
    TSMSSyntax syntax;
    syntax.SetEditor(&editor);
    syntax.SetSMSSize(160);
    editor.SetText(messageOf(static_cast<int>(state.range(0))));
    editor.OnChange = [&](QObject*) { syntax.UpdateSMSSyntax2(); };
    const int middle = static_cast<int>(state.range(0)) / 2;
    for (auto _ : state) {
        QTextCursor c(editor.document());
        c.setPosition(middle);
        c.insertText(QStringLiteral("x"));
        c.setPosition(middle);
        c.setPosition(middle + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(KeyTypedAndRecoloured)->Arg(160)->Arg(1600)->Arg(16000)->Unit(benchmark::kMicrosecond);

void SMSEmailBuilt(benchmark::State& state) {
    TSMSEmail email;
    email.from = QStringLiteral("Ann Example<ann@example.com>");
    email.subject = QStringLiteral("Reminder");
    for (int i = 0; i < 10; ++i)
        email.to << QStringLiteral("04001112%1@sms.example").arg(i, 2, 10, QChar(u'0'));
    email.message = messageOf(static_cast<int>(state.range(0)));
    email.date = QDateTime::currentDateTime();
    email.messageId = QStringLiteral("id@example.com");
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildSMSEmail(email));
}
BENCHMARK(SMSEmailBuilt)->Arg(160)->Arg(16000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("CORVANE_LOOPBACK_ONLY", "1", 1);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    return 0;
}
