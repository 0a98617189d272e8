// What a user waits for at a switch of contact database: Rosterly's main window switching from
// the contact database to the private one and back, each of 100,000 contacts, until the grid
// has painted its first screen; against the start-up's opening of every data set and first
// screen on the same database (goal: one switch within 1.5 times that, so that a switch fetches
// nothing twice). Also the cost of one advanced-login password check. Under Qt's offscreen
// platform, through the same-machine transport of the embedded default installation.
#include "bench/BenchContacts.h"
#include "bench/BenchSupport.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvAdminPassword.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "Rosterly/ProgSplash.h"
#include "platform/os/DialogService.h"

#include <QApplication>
#include <QWindow>

#include <memory>

namespace {

struct World {
    DialogRecorder dialogs; // answers the splash
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TContactForm> form;
};

World* world = nullptr;

World& get() {
    if (world)
        return *world;
    world = new World;
    TProgramSplash::DisplayTime = 1;
    cvGlyfs = new TcvGlyfs;
    world->dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
    dmCR = world->dm.get();
    for (const char* alias : {"rlContact", "rlPrivate"}) {
        TnxDatabase db;
        db.SetSession(world->dm->nxSession1);
        db.SetAliasName(alias);
        bench::FillContacts(db, 100000);
    }
    world->form = std::make_unique<TContactForm>();
    world->form->resize(1200, 800);
    world->form->show();
    for (int i = 0; i < 100 && !world->form->windowHandle()->isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The private database is reserved for advanced mode unless its ini says otherwise.
    world->dm->FAdvancedLogin = true;
    world->form->UpdateUserInterface(true);
    return *world;
}

void paintFirstScreen(TContactForm& form) {
    form.SQLGrid->viewport()->repaint();
}

// The start-up's share: every data set opened on the contact database, then the first screen.
void StartUp_OpenAllDatasetsAndFirstScreen(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        state.PauseTiming();
        w.dm->contactDB->Close();
        state.ResumeTiming();
        w.dm->OpenAllDatasets();
        w.form->ShowSQLGridColumns();
        paintFirstScreen(*w.form);
    }
    state.counters["rows_fetched"] = w.dm->qryContact->RowsFetched();
}

// One switch (the time of private and back, halved), each ending on its first screen.
void Switch_PrivateDatabaseAndBack(benchmark::State& state) {
    World& w = get();
    for (auto _ : state) {
        w.form->PrivateDatabase1->Click();
        paintFirstScreen(*w.form);
        w.form->PrivateDatabase1->Click();
        paintFirstScreen(*w.form);
    }
    if (w.dm->contactDB->AliasName() != QLatin1String("rlContact"))
        state.SkipWithError("the switch did not come back to the contact database");
    state.counters["rows_fetched"] = w.dm->qryContact->RowsFetched();
    state.SetItemsProcessed(state.iterations() * 2);
}

void Password_VerifyOnce(benchmark::State& state) {
    const QString stored = AdminPassword::Hash(QStringLiteral("Harbour Lights 7"));
    for (auto _ : state)
        benchmark::DoNotOptimize(AdminPassword::Verify(stored, QStringLiteral("harbour lights 7")));
}

BENCHMARK(StartUp_OpenAllDatasetsAndFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(Switch_PrivateDatabaseAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(Password_VerifyOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    static QTemporaryDir home(QDir::tempPath() + "/corvane-switchbench-home-XXXXXX");
    bench::UsePrivateHome(home);
    bench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    if (world) {
        world->form.reset();
        world->dm.reset();
        delete cvGlyfs.data();
        delete world;
    }
    return 0;
}
