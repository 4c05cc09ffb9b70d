/*
 * Decodes BMP data into a 32-bit image together with the file's depth, masks, palette and
 * resolution, and encodes such a pair again. Decoding goes from parseHeader to readPalette, then
 * checks the declared size against the data before the image is allocated and its rows are read.
 * Encoding fixes all sizes in layoutOf first, and encodeTo hands the header and then blocks of
 * rows to a sink, which is either a byte array or a file writer. Run-length data can be read but
 * is written back uncompressed. Malformed input ends in a VellumError.
 */
#include "chart/bitmap_file.h"

#include "common/errors.h"
#include "common/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace {

[[noreturn]] void invalid() { throw VellumError(QStringLiteral("Bitmap image is not valid")); }

quint16 u16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
// Assembled byte by byte, so neither alignment nor the machine's byte order matters. The casts
// come before the shifts because a byte shifted by 24 as an int could reach the sign bit.
quint32 u32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
qint32 i32(const uchar *p) { return static_cast<qint32>(u32(p)); }

// One colour's place in a pixel value. Shift and width come from the lowest set bit and the number
// of set bits, which suits masks of adjacent bits: 0x07E0 gives shift 5 and 6 bits. An empty mask
// reads as 0 and writes nothing.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(quint32 m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    int extract(quint32 v) const
    {
        if (!mask)
            return 0;
        const quint32 c = (v & mask) >> shift;
        // Wider channels keep their top 8 bits.
        if (bits >= 8)
            return int(c >> (bits - 8)) & 0xFF;
        // Scales the full range onto 0 to 255: of 5 bits, 31 becomes 255 and 16 becomes 131.
        return int(c * 255u / ((1u << bits) - 1u));
    }
    quint32 insert(int value8) const
    {
        if (!mask)
            return 0;
        // Adding 127 rounds to the nearest step, so that a value from extract() finds its way
        // back: 131 in 5 bits is (4061 + 127) / 255 = 16.
        const quint32 c = bits >= 8 ? quint32(value8) << (bits - 8) : (quint32(value8) * ((1u << bits) - 1u) + 127u) / 255u;
        return (c << shift) & mask;
    }
};

// The header's fields in one form for all header sizes. After parsing, width and height are
// positive and the sign of the height lives on in topDown.
struct Header {
    qint64 width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    quint32 masks[3] = {0, 0, 0};
    qint32 xppm = 0, yppm = 0;
    qint64 paletteOffset = 0;
    int paletteEntrySize = 4;
};

Header parseHeader(const uchar *d, qint64 size)
{
    // The smallest file and info headers together; this makes the read of the header's own length
    // below possible.
    if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        invalid();
    Header h;
    const quint32 headerSize = u32(d + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108
        && headerSize != 124)
        invalid();
    if (14 + qint64(headerSize) > size)
        invalid();
    const uchar *ih = d + 14;
    // The short header has unsigned 16-bit dimensions and palette entries of three bytes. It has
    // no compression or resolution, so these keep their zeros.
    if (headerSize == 12) {
        h.width = u16(ih + 4);
        h.height = u16(ih + 6);
        if (u16(ih + 8) != 1)
            invalid();
        h.bpp = u16(ih + 10);
        h.paletteEntrySize = 3;
        h.paletteOffset = 14 + 12;
    } else {
        h.width = i32(ih + 4);
        const qint32 rawHeight = i32(ih + 8);
        // This value has no positive 32-bit counterpart.
        if (rawHeight == std::numeric_limits<qint32>::min())
            invalid();
        h.topDown = rawHeight < 0;
        h.height = rawHeight < 0 ? -qint64(rawHeight) : rawHeight;
        if (u16(ih + 12) != 1)
            invalid();
        h.bpp = u16(ih + 14);
        h.compression = u32(ih + 16);
        h.xppm = i32(ih + 24);
        h.yppm = i32(ih + 28);
        h.colorsUsed = u32(ih + 32);
        h.paletteOffset = 14 + headerSize;
        if (h.compression == BitmapFormat::BitFields) {
            // With a 40-byte header the masks follow it and push the palette back by 12 bytes,
            // which needs a size check of its own. Longer headers hold the masks at the same
            // offset but inside themselves, where the check of headerSize already covers them.
            if (headerSize == 40) {
                if (14 + 40 + 12 > size)
                    invalid();
                for (int k = 0; k < 3; ++k)
                    h.masks[k] = u32(ih + 40 + 4 * k);
                h.paletteOffset += 12;
            } else {
                for (int k = 0; k < 3; ++k)
                    h.masks[k] = u32(ih + 40 + 4 * k);
            }
        }
    }
    if (h.width <= 0 || h.height <= 0)
        invalid();
    switch (h.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: invalid();
    }
    switch (h.compression) {
    case BitmapFormat::Rgb: break;
    // Each run-length scheme belongs to one depth, and its rows are stored bottom-up only.
    case BitmapFormat::Rle8: if (h.bpp != 8 || h.topDown) invalid(); break;
    case BitmapFormat::Rle4: if (h.bpp != 4 || h.topDown) invalid(); break;
    case BitmapFormat::BitFields: if (h.bpp != 16 && h.bpp != 32) invalid(); break;
    default: invalid();
    }
    return h;
}

QList<QRgb> readPalette(const uchar *d, qint64 size, const Header &h)
{
    QList<QRgb> palette;
    if (h.bpp > 8)
        return palette;
    const quint32 maxColours = 1u << h.bpp;
    // Zero stands for the full table, 256 entries at 8 bits. A smaller count is accepted, which is
    // why pixel indices are checked against the palette's size later.
    const quint32 count = h.colorsUsed ? h.colorsUsed : maxColours;
    if (count > maxColours)
        invalid();
    if (h.paletteOffset + qint64(count) * h.paletteEntrySize > size)
        invalid();
    palette.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const uchar *e = d + h.paletteOffset + qint64(i) * h.paletteEntrySize;
        palette.append(qRgb(e[2], e[1], e[0]));
    }
    return palette;
}

// Run-length data moves a cursor over the picture. Pixels it jumps over are not written, so the
// caller must have filled the image beforehand.
void decodeRle(const uchar *data, qint64 dataSize, const Header &h, const QList<QRgb> &palette, QImage &image)
{
    const bool rle4 = h.compression == BitmapFormat::Rle4;
    const qint64 width = h.width, height = h.height;
    qint64 x = 0, y = 0; // y counts rows from the bottom
    qint64 p = 0;
    // An index outside the palette is an error even off the picture. A valid pixel beyond the edge
    // is dropped, but x still advances.
    auto put = [&](int index) {
        if (index >= palette.size())
            invalid();
        if (x < width && y < height)
            reinterpret_cast<QRgb *>(image.scanLine(int(height - 1 - y)))[x] = palette[index];
        ++x;
    };
    while (p + 1 < dataSize && y < height) {
        const int count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            // At 4 bits a run alternates between the byte's two halves: count 5 with 0x12 gives 1
            // 2 1 2 1.
            for (int k = 0; k < count; ++k)
                put(rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        // A count of zero is an escape: 0 ends the row, 1 ends the picture, 2 moves the cursor
        // right and up by the next two bytes, and a larger value announces that many literal
        // pixels.
        if (value == 0) { x = 0; ++y; continue; }
        if (value == 1) break;
        if (value == 2) {
            if (p + 1 >= dataSize) invalid();
            x += data[p];
            y += data[p + 1];
            p += 2;
            continue;
        }
        const qint64 bytes = rle4 ? (value + 1) / 2 : value;
        if (p + bytes > dataSize)
            invalid();
        for (int k = 0; k < value; ++k) {
            const int byte = data[p + (rle4 ? k / 2 : k)];
            put(rle4 ? ((k & 1) ? (byte & 0x0F) : (byte >> 4)) : byte);
        }
        // Literal pixels are padded to an even number of bytes: 5 pixels at 4 bits take 3 bytes
        // and one of padding.
        p += bytes + (bytes & 1);
    }
}

} // namespace

Bitmap DecodeBitmap(QByteArrayView bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.data());
    const qint64 size = bytes.size();
    const Header h = parseHeader(d, size);
    const QList<QRgb> palette = readPalette(d, size, h);

    // An offset of zero is taken to mean that the pixels follow the palette directly.
    qint64 offset = u32(d + 10);
    const qint64 paletteEnd = h.paletteOffset + qint64(palette.size()) * h.paletteEntrySize;
    if (offset == 0)
        offset = paletteEnd;
    if (offset < 14 + 12 || offset >= size)
        invalid();
    const uchar *pixelData = d + offset;
    const qint64 dataSize = size - offset;

    Bitmap bitmap;
    BitmapFormat &f = bitmap.format;
    f.bitsPerPixel = h.bpp;
    f.palette = palette;
    f.compression = h.compression;
    f.xPelsPerMeter = h.xppm;
    f.yPelsPerMeter = h.yppm;
    if (h.compression == BitmapFormat::BitFields) {
        f.redMask = h.masks[0];
        f.greenMask = h.masks[1];
        f.blueMask = h.masks[2];
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits need 15 bytes and occupy 16.
    const qint64 stride = ((h.width * h.bpp + 31) / 32) * 4;
    const bool rle = h.compression == BitmapFormat::Rle8 || h.compression == BitmapFormat::Rle4;
    if (rle) {
        // Each two bytes of a run give at most 255 pixels: a small file cannot declare a huge
        // picture and have it allocated before a row decodes.
        if (h.width * h.height > (dataSize + 2) * 128)
            invalid();
    } else if (stride * h.height > dataSize) {
        invalid();
    }
    // A whole file that is simply too big for the program says so.
    if (h.width * h.height > MaxBitmapPixels)
        throw VellumError(QStringLiteral("Bitmap image is too large (%1 x %2 pixels)").arg(h.width).arg(h.height));

    QImage image(int(h.width), int(h.height), QImage::Format_RGB32);
    if (image.isNull())
        invalid();
    const int width = int(h.width), height = int(h.height);

    if (rle) {
        if (palette.isEmpty())
            invalid();
        // Pixels that the runs skip or never reach keep the first palette colour.
        image.fill(palette[0]);
        decodeRle(pixelData, dataSize, h, palette, image);
        bitmap.pixels = image;
        return bitmap;
    }

    // 16-bit pixels without masks of their own have 5 bits for each colour, red highest.
    const Channel r(h.bpp == 16 && !f.hasBitFields() ? 0x7C00u : f.redMask);
    const Channel g(h.bpp == 16 && !f.hasBitFields() ? 0x03E0u : f.greenMask);
    const Channel b(h.bpp == 16 && !f.hasBitFields() ? 0x001Fu : f.blueMask);

    for (int row = 0; row < height; ++row) {
        // The image starts at the top row, while a bottom-up file stores that row last.
        const uchar *src = pixelData + stride * (h.topDown ? row : height - 1 - row);
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(row));
        switch (h.bpp) {
        case 1: case 4: case 8: {
            const int perByte = 8 / h.bpp;
            const int mask = (1 << h.bpp) - 1;
            const qsizetype colours = palette.size();
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 is shifted by 4
                // and x = 1 by 0.
                const int shift = 8 - h.bpp * (x % perByte + 1);
                const int index = (src[x / perByte] >> shift) & mask;
                if (index >= colours)
                    invalid();
                dst[x] = palette[index];
            }
            break;
        }
        case 16:
            for (int x = 0; x < width; ++x) {
                const quint32 v = u16(src + 2 * x);
                dst[x] = qRgb(r.extract(v), g.extract(v), b.extract(v));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x, src += 3)
                dst[x] = 0xFF000000u | (quint32(src[2]) << 16) | (quint32(src[1]) << 8) | src[0];
            break;
        case 32:
            // Without masks the fourth byte is ignored and the pixel made opaque.
            if (!f.hasBitFields()) {
                for (int x = 0; x < width; ++x, src += 4)
                    dst[x] = 0xFF000000u | (quint32(src[2]) << 16) | (quint32(src[1]) << 8) | src[0];
            } else {
                for (int x = 0; x < width; ++x) {
                    const quint32 v = u32(src + 4 * x);
                    dst[x] = qRgb(r.extract(v), g.extract(v), b.extract(v));
                }
            }
            break;
        }
    }
    bitmap.pixels = image;
    return bitmap;
}

Bitmap ReadBitmapFile(const QString &path)
{
    // A pipe would block the start-up and a device never ends: only regular files are read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw VellumError(QStringLiteral("Cannot open file \"%1\". Not a regular file")
                              .arg(QDir::toNativeSeparators(path)));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw VellumError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const qint64 size = file.size();
    // The decoded image and palette have storage of their own, so the mapping can go as soon as
    // decoding returns. If decoding throws, destroying the QFile removes the mapping.
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        Bitmap bitmap = DecodeBitmap(QByteArrayView(mapped, size));
        file.unmap(mapped);
        return bitmap;
    }
    // Reached when the file is empty or cannot be mapped. An empty array is then refused by
    // parseHeader.
    const QByteArray bytes = file.read(size);
    return DecodeBitmap(bytes);
}

namespace {

void put16(uchar *p, quint16 v) { p[0] = uchar(v); p[1] = uchar(v >> 8); }
void put32(uchar *p, quint32 v) { p[0] = uchar(v); p[1] = uchar(v >> 8); p[2] = uchar(v >> 16); p[3] = uchar(v >> 24); }

// Maps colours to palette indices: exact matches first, else the nearest entry.
class PaletteMatcher {
public:
    explicit PaletteMatcher(const QList<QRgb> &palette) : m_palette(palette)
    {
        // Runs backwards so that, of equal colours, the lowest index is inserted last and wins.
        // The alpha bits are set here and in index() so that only the colour is compared.
        for (qsizetype i = m_palette.size() - 1; i >= 0; --i)
            m_cache.insert(m_palette[i] | 0xFF000000u, int(i));
    }
    int index(QRgb colour)
    {
        colour |= 0xFF000000u;
        const auto it = m_cache.constFind(colour);
        if (it != m_cache.constEnd())
            return it.value();
        // The nearest entry has the smallest squared distance in red, green and blue; a tie goes
        // to the lower index. The answer is cached, so each colour is searched for once.
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();
        for (qsizetype i = 0; i < m_palette.size(); ++i) {
            const long dr = qRed(colour) - qRed(m_palette[i]);
            const long dg = qGreen(colour) - qGreen(m_palette[i]);
            const long db = qBlue(colour) - qBlue(m_palette[i]);
            const long distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        m_cache.insert(colour, best);
        return best;
    }

private:
    QList<QRgb> m_palette;
    QHash<QRgb, int> m_cache;
};

struct Layout {
    int bpp;
    bool bitFields;
    qsizetype paletteEntries;
    qint64 stride;
    qint64 headerBytes;
    qint64 imageBytes;
};

// Header and rows both take their sizes from here and so agree. A 100 x 50 picture at 8 bits with
// 256 colours has a stride of 100, 54 + 1024 = 1078 header bytes and 5000 image bytes.
Layout layoutOf(const Bitmap &bitmap)
{
    const BitmapFormat &f = bitmap.format;
    Layout l{};
    l.bpp = f.bitsPerPixel;
    if (l.bpp <= 8 && f.palette.isEmpty())
        l.bpp = 24; // a palette format without a palette cannot be written back
    l.bitFields = (l.bpp == 16 || l.bpp == 32) && f.hasBitFields();
    // At 32 bits the pixels do not use the palette, but it is written along, so the one that
    // ConvertTo32 keeps survives in the file.
    l.paletteEntries = (l.bpp <= 8 || l.bpp == 32) ? f.palette.size() : 0;
    l.stride = ((qint64(bitmap.width()) * l.bpp + 31) / 32) * 4;
    l.headerBytes = 14 + 40 + (l.bitFields ? 12 : 0) + 4 * l.paletteEntries;
    l.imageBytes = l.stride * bitmap.height();
    return l;
}

QByteArray headerBytes(const Bitmap &bitmap, const Layout &l)
{
    // Zero filling covers the reserved fields, which are not set below.
    QByteArray header(int(l.headerBytes), '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, quint32(l.headerBytes + l.imageBytes));
    put32(h + 10, quint32(l.headerBytes));
    put32(h + 14, 40);
    put32(h + 18, quint32(bitmap.width()));
    // A positive height declares the rows bottom-up, so encodeTo has to send the last row first.
    put32(h + 22, quint32(bitmap.height()));
    put16(h + 26, 1);
    put16(h + 28, quint16(l.bpp));
    put32(h + 30, l.bitFields ? BitmapFormat::BitFields : BitmapFormat::Rgb);
    put32(h + 34, quint32(l.imageBytes));
    put32(h + 38, quint32(bitmap.format.xPelsPerMeter));
    put32(h + 42, quint32(bitmap.format.yPelsPerMeter));
    put32(h + 46, quint32(l.paletteEntries));
    put32(h + 50, 0);
    uchar *p = h + 54;
    if (l.bitFields) {
        put32(p, bitmap.format.redMask);
        put32(p + 4, bitmap.format.greenMask);
        put32(p + 8, bitmap.format.blueMask);
        p += 12;
    }
    for (qsizetype i = 0; i < l.paletteEntries; ++i, p += 4) {
        const QRgb c = bitmap.format.palette[i];
        p[0] = uchar(qBlue(c));
        p[1] = uchar(qGreen(c));
        p[2] = uchar(qRed(c));
        p[3] = 0;
    }
    return header;
}

void encodeRow(const Bitmap &bitmap, const Layout &l, int row, uchar *out, PaletteMatcher *matcher)
{
    const auto *src = reinterpret_cast<const QRgb *>(bitmap.pixels.constScanLine(row));
    const int width = bitmap.width();
    // Clears the padding, and the small depths below need it too, because they OR their pixels
    // into the bytes.
    std::memset(out, 0, size_t(l.stride));
    switch (l.bpp) {
    case 1: case 4: case 8: {
        const int perByte = 8 / l.bpp;
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - l.bpp * (x % perByte + 1);
            out[x / perByte] |= uchar(matcher->index(src[x]) << shift);
        }
        break;
    }
    case 16: {
        const BitmapFormat &f = bitmap.format;
        const Channel r(l.bitFields ? f.redMask : 0x7C00u), g(l.bitFields ? f.greenMask : 0x03E0u),
            b(l.bitFields ? f.blueMask : 0x001Fu);
        for (int x = 0; x < width; ++x)
            put16(out + 2 * x, quint16(r.insert(qRed(src[x])) | g.insert(qGreen(src[x])) | b.insert(qBlue(src[x]))));
        break;
    }
    case 24:
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(src[x]);
            out[1] = uchar(src[x] >> 8);
            out[2] = uchar(src[x] >> 16);
        }
        break;
    case 32:
        if (!l.bitFields) {
            // Direct 32-bit writes work out because every stride is a multiple of 4, which keeps
            // each row in the block aligned like the first.
            auto *dst = reinterpret_cast<quint32 *>(out);
            for (int x = 0; x < width; ++x)
                dst[x] = qToLittleEndian(quint32(src[x] & 0x00FFFFFFu));
        } else {
            const BitmapFormat &f = bitmap.format;
            const Channel r(f.redMask), g(f.greenMask), b(f.blueMask);
            for (int x = 0; x < width; ++x)
                put32(out + 4 * x, r.insert(qRed(src[x])) | g.insert(qGreen(src[x])) | b.insert(qBlue(src[x])));
        }
        break;
    }
}

template <class Sink>
void encodeTo(const Bitmap &bitmap, Sink &&sink)
{
    const Layout l = layoutOf(bitmap);
    sink(headerBytes(bitmap, l));
    // Built only for palette depths and kept for the whole picture, so its cache serves all rows.
    std::optional<PaletteMatcher> matcher;
    if (l.bpp <= 8)
        matcher.emplace(bitmap.format.palette);
    // Rows in blocks of about 1 MiB, bottom row first.
    const int rowsPerBlock = int(qMax<qint64>(1, (qint64(1) << 20) / qMax<qint64>(1, l.stride)));
    QByteArray block;
    // The inner loop counts `row` down. With a stride of 4096 a block holds 256 rows, so 600 rows
    // go out as 256, 256 and 88.
    for (int row = bitmap.height() - 1; row >= 0;) {
        const int rows = qMin(rowsPerBlock, row + 1);
        block.resize(qsizetype(rows * l.stride));
        auto *out = reinterpret_cast<uchar *>(block.data());
        for (int k = 0; k < rows; ++k, --row)
            encodeRow(bitmap, l, row, out + k * l.stride, matcher ? &*matcher : nullptr);
        sink(block);
    }
}

} // namespace

QByteArray EncodeBitmap(const Bitmap &bitmap)
{
    if (bitmap.isNull())
        invalid();
    QByteArray out;
    encodeTo(bitmap, [&out](const QByteArray &piece) { out += piece; });
    return out;
}

void WriteBitmapFile(const QString &path, const Bitmap &bitmap)
{
    if (bitmap.isNull())
        invalid();
    WholeFileWriter file(path);
    encodeTo(bitmap, [&](const QByteArray &piece) { file.write(piece); });
    // Reached only after every piece has been handed over; an exception on the way skips the
    // commit.
    file.commit();
}

// The pixels are already 32-bit in memory, so only the format changes. Masks, compression and
// resolution are not carried over and take their defaults.
Bitmap ConvertTo32(const Bitmap &bitmap)
{
    Bitmap out;
    out.pixels = bitmap.pixels;
    out.format.bitsPerPixel = 32;
    if (bitmap.format.bitsPerPixel <= 8)
        out.format.palette = bitmap.format.palette;
    return out;
}
