// Helpers on published properties and component names: whether a class publishes a property,
// setting one from a value with checked conversion, and the settings text of an object (one
// "name=value" line per shown property) read and written generically, as Linkprobe's settings
// grid does with the database connector.
#pragma once

#include <QString>
#include <QVariant>

class QObject;

/// True when the object's class publishes a property of that name (case ignored, as the
/// component library's run-time type information compares names).
bool HasProperty(const QObject* object, const QString& propertyName);

/// The name followed by the smallest number from 1 up such that no component of the owner has
/// that name (case ignored); the given spelling is kept.
QString NextComponentName(const QObject* owner, const QString& name);

/// When the object publishes a property of that name (HasProperty), sets it from `value`
/// converted to the property's type and answers true; otherwise answers false and changes
/// nothing. Text converts as the settings grid shows values: whole numbers in decimal (blanks
/// around them ignored), Booleans as "True"/"False" in any case or as a number (0 is false).
/// A value that does not fit the property - not a number, outside the type's range (a port of
/// 70000, a negative unsigned value), not a Boolean - raises EConvertError naming the value and
/// the property, and the property keeps its value; a setter that refuses the value raises its
/// own error.
bool SetPropertyValue(QObject* object, const QString& propertyName, const QVariant& value);

/// The value of a published property as the settings text shows it: numbers in decimal,
/// Booleans as "True" or "False", strings as they are.
QString PropertyValueText(const QObject* object, const QString& propertyName);

/// The names of the shown properties of an object, in alphabetical order (case ignored): every
/// readable published property of its class (QObject's own objectName aside) whose lower-cased
/// name does not occur anywhere in "tag,name," followed by the lower-cased `exclusions` (a
/// substring test, so the exclusions are usually a comma-separated list of names).
QStringList ShownPropertyNames(const QObject* object, const QString& exclusions);

/// One line per shown property (see ShownPropertyNames): its name, "=", its value
/// (PropertyValueText); every line ends with CR LF.
QString GetPropertiesText(const QObject* object, const QString& exclusions);

/// For each line "name=value" of `text` in order, SetPropertyValue with the value as text.
/// Lines without "=" and names the object does not publish are skipped without a message. A
/// line whose setting raises shows an error box with the line, a CR, the exception's message,
/// a CR and "This property has not been modified!"; the next line follows.
void SetPropertiesText(QObject* object, const QString& text);
