#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A finished run of a program: its exit status (-1 when it crashed or hung) and its output.
struct Result {
    int code = -1;
    QByteArray out, err;
};

inline Result run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline Result tool(const QStringList &arguments)
{
    return run(QStringLiteral(VELLUMSKY_TOOL), arguments, QProcessEnvironment::systemEnvironment());
}

