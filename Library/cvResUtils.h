// The program's resource directory: the names of its resources of a type, in directory order,
// and loading a bitmap resource by name. Resources are Qt resources under ":/resources/<TYPE>";
// a type folder may hold "directory.txt", the explicit order of its names.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

/// Clears ResList and fills it with the names of all resources whose type equals ResType
/// (without regard to case, e.g. "BITMAP") in the module ModulePath (empty: the program itself;
/// otherwise a compiled resource file), in the order of the module's resource directory. A
/// module without such resources, or a file that is not a resource module, gives an empty list.
void GetResourceList(const QString& ResType, QStringList& ResList, const QString& ModulePath = QString());

/// The bitmap resource `name` of the module ModulePath (empty: the program); a null image when
/// there is none or it cannot be read.
QImage LoadBitmapResource(const QString& name, const QString& ModulePath = QString());
