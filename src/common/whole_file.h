#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file replaced whole: written to a temporary file beside it and renamed into place only when
// every byte reached the disk. Errors throw "Cannot create file "%s". %s" (a folder that refuses
// the file, a symbolic link in the way) or "Stream write error"; the old file then stays whole.
class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString &path);
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    void write(const QByteArray &bytes);
    void commit();

private:
    [[noreturn]] void failed();

    QSaveFile m_file;
};

// Replaces the file whole with the given bytes.
void WriteFileWhole(const QString &path, const QByteArray &bytes);
