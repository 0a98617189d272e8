// Helpers on published properties and component names.
#pragma once

#include <QString>

class QObject;

/// True when the object's class publishes a property of that name (case ignored, as the
/// component library's run-time type information compares names).
bool HasProperty(const QObject* object, const QString& propertyName);

/// The name followed by the smallest number from 1 up such that no component of the owner has
/// that name (case ignored); the given spelling is kept.
QString NextComponentName(const QObject* owner, const QString& name);
