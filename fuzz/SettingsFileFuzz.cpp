// Files the user or another program may have damaged: a settings hive file, and ini text in
// either encoding. Neither may crash; an unreadable hive reads as empty.
#include "platform/os/IniText.h"
#include "platform/os/SettingsStore.h"
#include "platform/os/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const IniText ini = IniText::Parse(DecodeFileText(bytes));
    for (const QString& section : ini.Sections())
        for (const QString& key : ini.Keys(section))
            (void)ini.ReadInteger(section, key, 0);
    (void)IniText::Parse(ini.ToText());

    const QString path = folder.path() + "/user.settings";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    SettingsHive hive(path);
    std::function<void(const QString&, int)> walk = [&](const QString& key, int depth) {
        for (const QString& name : hive.ValueNames(key))
            (void)hive.Read(key, name);
        if (depth < 8)
            for (const QString& child : hive.SubKeyNames(key))
                walk(key.isEmpty() ? child : key + u'\\' + child, depth + 1);
    };
    walk(QString(), 0);
    // Each damaged content keeps a copy of its own beside the file: one run's copy must not
    // pile up over millions of inputs.
    for (const QString& copy : QDir(folder.path()).entryList({"user.settings.unreadable*"}, QDir::Files))
        QFile::remove(folder.path() + "/" + copy);
    return 0;
}
