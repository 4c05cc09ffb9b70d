/*
 * Tells a Jet or ACE database by its first twenty bytes and words the advice shown in place of
 * opening it.
 */
#include "observations/jet_signature.h"

#include <QFile>
#include <QFileInfo>

bool IsJetDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    // The length 4 is given because the literal's leading zero byte would otherwise end it; byte
    // 19 is read but not compared.
    return head.size() == 20 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
           && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

QString JetDatabaseAdvice(const QString &path)
{
    const QFileInfo info(path);
    const QString kept = info.completeBaseName() + QStringLiteral("-jet.") + info.suffix();
    return QStringLiteral("%1 is a Jet database: import it with vellumsky-tool import-jet (rename it to %2, then run "
                          "\"vellumsky-tool import-jet %2 %1\" in its folder); nothing was opened")
        .arg(info.fileName(), kept);
}
