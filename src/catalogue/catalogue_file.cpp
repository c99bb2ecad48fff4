// Stand-in reader until the catalogue reader is merged: only ReadFormatCommands, plain INI.
#include "catalogue/catalogue_file.h"

#include <QFile>
#include <QHash>

void ReadFormatCommands(const QString& strCatalogPath, int nItemNo, QStringList& commands)
{
    commands.clear();
    QFile f(strCatalogPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString wanted = QStringLiteral("item%1").arg(nItemNo);
    bool inSection = false;
    QHash<QString, QString> keys;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inSection = line.mid(1, line.indexOf(u']') - 1).trimmed().toLower() == wanted;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inSection && eq > 0) {
            const QString key = line.left(eq).trimmed().toLower();
            if (!keys.contains(key))
                keys.insert(key, line.mid(eq + 1).trimmed());
        }
    }
    for (int k = 0;; ++k) {
        const QString value = keys.value(QStringLiteral("command%1").arg(k));
        if (value.isEmpty() || value == QStringLiteral("NG"))
            break;
        commands.append(value);
    }
}
