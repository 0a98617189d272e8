#include "Rosterly/AdvancedAllow.h"

#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"

const QString AdvancedAllowSection = QStringLiteral("Advanced Allow");

const std::array<TAdvancedFeatureRight, AdvancedFeatureCount>& AdvancedFeatureRights() {
    static const std::array<TAdvancedFeatureRight, AdvancedFeatureCount> rights{{
        {TAdvancedFeature::FilterEditor, QStringLiteral("Filter Editor"), false},
        {TAdvancedFeature::ExpressionsEditor, QStringLiteral("Expressions Editor"), false},
        {TAdvancedFeature::AddressFormatEditing, QStringLiteral("Address Format Editing"), false},
        {TAdvancedFeature::TemplateEditor, QStringLiteral("Template Editor"), false},
        {TAdvancedFeature::PrintSetup, QStringLiteral("Print Setup"), false},
        {TAdvancedFeature::Import, QStringLiteral("Import"), false},
        {TAdvancedFeature::Export, QStringLiteral("Export"), false},
        {TAdvancedFeature::Maintenance, QStringLiteral("Maintenance"), false},
        {TAdvancedFeature::BusinessRules, QString(), true},
        {TAdvancedFeature::PrivateDatabase, QStringLiteral("Private Database"), true},
        {TAdvancedFeature::TagUnTagRecords, QStringLiteral("Tag/Un-Tag Records"), true},
    }};
    return rights;
}

namespace {

bool reserved(const TMemIniFile* ini, const QString& key, bool defaultValue) {
    return ini ? ini->ReadBool(AdvancedAllowSection, key, defaultValue) : defaultValue;
}

} // namespace

bool AdvancedFeatureAllowed(const TMemIniFile* ini, bool advancedLogin, TAdvancedFeature feature) {
    if (advancedLogin)
        return true;
    const TAdvancedFeatureRight& right = AdvancedFeatureRights()[std::size_t(feature)];
    if (right.Key.isEmpty())
        return false;
    return !reserved(ini, right.Key, right.MainWindowDefault);
}

bool AdvancedFeatureAllowed(const TdmCR& dm, TAdvancedFeature feature) {
    return AdvancedFeatureAllowed(dm.FAdminIni.get(), dm.FAdvancedLogin, feature);
}

bool AdvancedFeatureAllowed(const TdmCR& dm, const QString& key, bool defaultValue) {
    return dm.FAdvancedLogin || !reserved(dm.FAdminIni.get(), key, defaultValue);
}

bool CheckAdvancedRight(const TdmCR& dm, TAdvancedFeature feature) {
    if (AdvancedFeatureAllowed(dm, feature))
        return true;
    const QString& key = AdvancedFeatureRights()[std::size_t(feature)].Key;
    Applog->Add(QStringLiteral("Advanced Allow"),
                QStringLiteral("Refused without advanced mode: ") +
                    (key.isEmpty() ? QStringLiteral("Business Rules") : key));
    return false;
}

TAdvancedUserInterface AdvancedUserInterface(const TMemIniFile* ini, bool advancedLogin) {
    TAdvancedUserInterface ui;
    for (const TAdvancedFeatureRight& right : AdvancedFeatureRights())
        ui.Visible[std::size_t(right.Feature)] = AdvancedFeatureAllowed(ini, advancedLogin, right.Feature);
    ui.SetupMenuVisible = ui.IsVisible(TAdvancedFeature::FilterEditor) ||
                          ui.IsVisible(TAdvancedFeature::ExpressionsEditor) ||
                          ui.IsVisible(TAdvancedFeature::AddressFormatEditing) ||
                          ui.IsVisible(TAdvancedFeature::TemplateEditor);
    ui.AdvancedLoginChecked = advancedLogin;
    return ui;
}
