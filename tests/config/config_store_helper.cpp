// Runs store operations in a process of its own for the settings store tests.
//   write <file> <prefix> <count>   writes "<prefix><i>"="<i>" into TAPI, i = 0 .. count-1
//   read <file> <name>              prints the value of name in TAPI
//   crash-holding-lock <file>       takes the store's lock and dies without releasing it
//   crash-mid-write <file>          takes the lock, writes half a file and dies before commit
#include "config/SettingsError.h"
#include "config/SettingsStore.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString command = args[1];
    const QString file = args[2];
    try {
        const SettingsStore store(file);
        if (command == QLatin1String("write") && args.size() == 5) {
            const int count = args[4].toInt();
            for (int i = 0; i < count; ++i)
                store.writeText(TopKey::SoftwareQuillmere, QStringLiteral("TAPI"),
                                args[3] + QString::number(i), QString::number(i));
            return 0;
        }
        if (command == QLatin1String("read") && args.size() == 4) {
            const QString value =
                store.readText(TopKey::SoftwareQuillmere, QStringLiteral("TAPI"), args[3]);
            std::fputs(value.toUtf8().constData(), stdout);
            return 0;
        }
        if (command == QLatin1String("crash-holding-lock")) {
            QLockFile lock(file + QStringLiteral(".lock"));
            if (!lock.lock())
                return 4;
            std::_Exit(3);
        }
        if (command == QLatin1String("crash-mid-write")) {
            QLockFile lock(file + QStringLiteral(".lock"));
            if (!lock.lock())
                return 4;
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                return 5;
            out.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Soft");
            out.flush();
            std::_Exit(3);
        }
    } catch (const SettingsError &e) {
        std::fputs(e.what(), stderr);
        return 1;
    }
    return 2;
}
