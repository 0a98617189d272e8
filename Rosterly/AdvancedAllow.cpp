#include "AdvancedAllow.h"

#include "CRDataModule.h"

bool AdvancedFeatureAllowed(const TdmCR& dm, const QString& key, bool defaultValue) {
    if (dm.FAdvancedLogin)
        return true;
    const bool reserved = dm.FAdminIni
                              ? dm.FAdminIni->ReadBool(QStringLiteral("Advanced Allow"), key, defaultValue)
                              : defaultValue;
    return !reserved;
}
