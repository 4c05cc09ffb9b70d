#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole content of a file; empty when it does not exist.
QByteArray readFileBytes(const QString &path);
void writeFileBytes(const QString &path, const QByteArray &bytes);

// Runs a program and returns its exit code (-1 when it did not start or end in time).
int runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

// The real ImageMagick convert, when installed.
QString imageMagickConvert();
