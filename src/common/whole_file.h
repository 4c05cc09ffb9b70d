#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QList>
#include <QString>

#include <utility>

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

// Replaces several files as one: each is written whole under a temporary name beside it first,
// then all are renamed into place; when a rename fails, the files already replaced are put back.
// Throws "Cannot create file ..." or "Stream write error while writing "%s"" with every file as it
// was.
void WriteFilesTogether(const QList<std::pair<QString, QByteArray>> &files);
