#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QString>

// The pixel format a bitmap file had, carried with its pixels so it can be written back.
struct BitmapFormat {
    enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

    int bitsPerPixel = 32;     // 1, 4, 8, 16, 24 or 32
    QList<QRgb> palette;       // the colour table, also carried over into a 32-bit copy
    quint32 compression = Rgb; // as read; palette formats are written back uncompressed
    quint32 redMask = 0, greenMask = 0, blueMask = 0; // bit fields of 16/32-bit files, else 0
    qint32 xPelsPerMeter = 0, yPelsPerMeter = 0;

    bool hasBitFields() const { return redMask || greenMask || blueMask; }
};

// Pixels always held as 32 bits (QImage::Format_RGB32), whatever the file's format.
struct Bitmap {
    QImage pixels;
    BitmapFormat format;

    bool isNull() const { return pixels.isNull(); }
    int width() const { return pixels.width(); }
    int height() const { return pixels.height(); }
};

// Largest chart accepted, in pixels (a 1 GiB 32-bit image).
constexpr qint64 MaxBitmapPixels = qint64(1) << 28;

// Parses a Windows bitmap file; any inconsistency throws "Bitmap image is not valid".
Bitmap DecodeBitmap(QByteArrayView data);
// Reads a bitmap file; throws "Cannot open file "%s". %s" when it cannot be opened.
Bitmap ReadBitmapFile(const QString &path);

// The file bytes of the bitmap in its own format.
QByteArray EncodeBitmap(const Bitmap &bitmap);
// Writes the file whole (temporary file renamed into place).
void WriteBitmapFile(const QString &path, const Bitmap &bitmap);

// The same picture at 32 bits per pixel, no compression, resolutions 0; a palette is kept as
// the colour table. Shares the pixels.
Bitmap ConvertTo32(const Bitmap &bitmap);
