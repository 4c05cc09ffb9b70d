/*
 * Puts a filter in front of Qt's message handler, which drops one message by its prefix and passes
 * on the rest.
 */
#include "common/quiet_messages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace {

QtMessageHandler previous = nullptr;

void filtered(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void QuietenRuntimeFolderNote()
{
    const QtMessageHandler before = qInstallMessageHandler(filtered);
    // On a second call Qt returns filtered itself; storing it would make filtered call itself
    // endlessly.
    if (before != filtered)
        previous = before;
}
