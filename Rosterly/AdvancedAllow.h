// The rights of advanced mode: a feature named in section [Advanced Allow] of the contact
// database's administration ini with true is reserved for advanced mode.
#pragma once

#include <QString>

class TdmCR;

/// True when the feature may be used now: advanced mode is on, or the feature's key in
/// [Advanced Allow] reads false (`defaultValue` when the key is missing).
bool AdvancedFeatureAllowed(const TdmCR& dm, const QString& key, bool defaultValue);
