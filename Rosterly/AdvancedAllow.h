// The rights of advanced mode. Section [Advanced Allow] of a contact database's administration
// ini names, one boolean key per feature, which features are reserved for advanced mode: a key
// reading true shows and runs its feature only in advanced mode. The business-rules actions have
// no key and always need advanced mode. This unit is the one place that answers whether a
// governed feature may run now; the main window shows, hides, enables and disables by it, and
// every guarded handler asks it before doing anything.
#pragma once

#include <QString>

#include <array>
#include <cstddef>

class TdmCR;
class TMemIniFile;

/// The features the rights govern, in the order the main window applies them.
enum class TAdvancedFeature {
    FilterEditor,
    ExpressionsEditor,
    AddressFormatEditing,
    TemplateEditor,
    PrintSetup,
    Import,
    Export,
    Maintenance,
    BusinessRules,
    PrivateDatabase,
    TagUnTagRecords,
};
constexpr std::size_t AdvancedFeatureCount = 11;

struct TAdvancedFeatureRight {
    TAdvancedFeature Feature;
    QString Key;            ///< the [Advanced Allow] key; empty: advanced mode only
    bool MainWindowDefault; ///< the value the main window reads when the key is missing
};

/// Every governed feature with its key and default, in the order of TAdvancedFeature.
const std::array<TAdvancedFeatureRight, AdvancedFeatureCount>& AdvancedFeatureRights();
/// The section of the rights ("Advanced Allow").
extern const QString AdvancedAllowSection;

/// The rule: the feature may be used when advanced mode is on, or when its key reads false
/// (read as an integer; missing or no number gives the main window's default). A feature with no
/// key needs advanced mode. A null ini reads as an empty one.
bool AdvancedFeatureAllowed(const TMemIniFile* ini, bool advancedLogin, TAdvancedFeature feature);
/// The rule on the data module's ini and advanced mode.
bool AdvancedFeatureAllowed(const TdmCR& dm, TAdvancedFeature feature);
/// The rule for a key given by name, with its default (for callers that name their key).
bool AdvancedFeatureAllowed(const TdmCR& dm, const QString& key, bool defaultValue);

/// The guard of a handler: true when the feature may run now; otherwise writes one line naming
/// the feature to the application log and answers false, and the handler does nothing.
bool CheckAdvancedRight(const TdmCR& dm, TAdvancedFeature feature);

/// What the rights make of the main window's items at one moment.
struct TAdvancedUserInterface {
    std::array<bool, AdvancedFeatureCount> Visible{};
    bool SetupMenuVisible = false;     ///< menu Setup: one of its four editors is visible
    bool AdvancedLoginChecked = false; ///< the "Advanced Login" check mark
    bool IsVisible(TAdvancedFeature feature) const { return Visible[std::size_t(feature)]; }
};

/// Applies the rule to every governed feature, reading the keys afresh from `ini`.
TAdvancedUserInterface AdvancedUserInterface(const TMemIniFile* ini, bool advancedLogin);
