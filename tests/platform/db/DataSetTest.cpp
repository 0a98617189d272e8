// The data-set behaviours over the same-machine transport (the network transports run the
// same suite in their own test programs), and the look-up of fields by name.
#include "tests/support/DataSetBehaviours.h"

namespace corvane::test {
INSTANTIATE_TEST_SUITE_P(SameMachine, DataSetBehaviour, ::testing::Values(SameMachineEngine()),
                         EngineFactoryName);

// A field is found by its name whatever the case and the blanks around it, the first of two
// that differ only in case; names of other scripts compare upper-cased. A query's few fields
// and a table's many are looked up alike.
TEST(DataSetFieldNames, AreFoundIgnoringCaseAndBlanksAlike) {
    DbWorld world(SameMachineEngine());
    TnxSession* session = world.NewSession();
    TnxDatabase* db = world.NewDatabase(session);
    for (const bool many : {false, true}) {
        QString sql = QStringLiteral("SELECT 1 AS Alpha, 2 AS alpha, 3 AS \"Straße\", 4 AS \"Ärger\"");
        if (many)
            for (int i = 0; i < 10; ++i)
                sql += QStringLiteral(", %1 AS Extra%1").arg(i);
        TnxQuery* q = world.NewQuery(db, sql);
        q->Open();
        ASSERT_EQ(q->FieldCount() > 8, many);
        const struct {
            const char* name;
            int value; // 0: not found
        } cases[] = {{"Alpha", 1}, {"ALPHA", 1}, {"alpha", 1},   {"  alpha ", 1}, {"STRASSE", 3},
                     {"straße", 3}, {"ärger", 4}, {"ÄRGER", 4},  {"Alph", 0},     {"", 0},
                     {"Alpha2", 0}};
        for (const auto& c : cases) {
            TField* f = q->FindField(QString::fromUtf8(c.name));
            if (c.value == 0) {
                EXPECT_EQ(f, nullptr) << c.name << (many ? " (many)" : " (few)");
            } else {
                ASSERT_NE(f, nullptr) << c.name << (many ? " (many)" : " (few)");
                EXPECT_EQ(f->AsInteger(), c.value) << c.name << (many ? " (many)" : " (few)");
            }
        }
        EXPECT_THROW(q->FieldByName("Missing"), EDatabaseError);
        q->Close();
    }
}

} // namespace corvane::test
