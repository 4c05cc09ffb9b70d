/*
 * Tests reading, decoding, encoding, converting and writing of BMP files. Sample pictures go
 * through ImageMagick, which serves as an independent writer and reader, and the results are
 * compared pixel by pixel; those tests share a fixture that skips them when the program is absent.
 * Other tests build or alter file bytes by hand, to pin down the layout and the refusal of
 * malformed headers. The last group works on real paths, with missing files, full disks, links,
 * pipes and devices, and checks both the error text and what is left on disk.
 */
#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// A picture with a few distinct colours, so that palette formats hold it exactly.
QImage sample(int width, int height, const QList<QRgb> &colours)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The x * y term changes the pattern from row to row, so flipped or shifted rows show up in a
    // comparison. With four colours, row 0 starts with entries 0, 3, 2, 1 and so uses the whole
    // list within four pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x * 3 + y * 5 + x * y) % colours.size()]);
    return image;
}

// Builds a binary PPM, a format without row padding or palette, so the picture reaches ImageMagick
// unchanged. A 37 x 11 picture gives a 13-byte header and 37 * 11 * 3 = 1221 bytes of colour.
QByteArray ppm(const QImage &image)
{
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out += char(qRed(c));
            out += char(qGreen(c));
            out += char(qBlue(c));
        }
    return out;
}

// Reads a file through ImageMagick into a 32-bit image (the independent reader).
QImage readWithImageMagick(const QString &path, const QTemporaryDir &dir)
{
    // The name is fixed, so each call replaces the previous output; the pixels are loaded into
    // memory before returning. A failed conversion returns a null image, which
    // maxChannelDifference reports as a size mismatch.
    const QString out = dir.filePath("im-read.ppm");
    if (runProgram(imageMagickConvert(), {path, "-depth", "8", "ppm:" + out}) != 0)
        return {};
    QImage image;
    image.loadFromData(readFileBytes(out), "PPM");
    return image.convertToFormat(QImage::Format_RGB32);
}

// Returns the largest difference in red, green or blue over the whole picture, leaving alpha out.
// Different sizes give 1000, above the 255 that real channels can reach, so no tolerance used here
// lets a mismatch pass.
int maxChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Palette entries and 32-bit pixels share this byte order in the file, so the layout test uses it
// for both.
QByteArray bgr0(QRgb p)
{
    const char bytes[4] = {char(qBlue(p)), char(qGreen(p)), char(qRed(p)), 0};
    return QByteArray(bytes, 4);
}


// A bitmap file with a 40-byte header, a grey palette of the given size and the given data.
QByteArray bitmapHeader(int width, int height, int bitsPerPixel, quint32 compression, int paletteSize,
                        const QByteArray &data)
{
    // Zero fill covers the header fields that are not set below, among them the image size at
    // offset 34.
    QByteArray f(14 + 40 + 4 * paletteSize, '\0');
    f[0] = 'B';
    f[1] = 'M';
    // Pixel data starts right after the palette, so the offset must be taken before the data is
    // appended. With two palette entries it is 14 + 40 + 8 = 62.
    const quint32 offset = quint32(f.size());
    qToLittleEndian<quint32>(offset + quint32(data.size()), f.data() + 2);
    qToLittleEndian<quint32>(offset, f.data() + 10);
    qToLittleEndian<quint32>(40, f.data() + 14);
    qToLittleEndian<qint32>(width, f.data() + 18);
    qToLittleEndian<qint32>(height, f.data() + 22);
    qToLittleEndian<quint16>(1, f.data() + 26);
    qToLittleEndian<quint16>(quint16(bitsPerPixel), f.data() + 28);
    qToLittleEndian<quint32>(compression, f.data() + 30);
    qToLittleEndian<quint32>(quint32(paletteSize), f.data() + 46);
    for (int i = 0; i < paletteSize; ++i) {
        // Greys are spread evenly from 0 to 255: four entries give 0, 85, 170 and 255. The max
        // keeps a palette of one entry from dividing by zero.
        const char grey = char(i * 255 / std::max(1, paletteSize - 1));
        f[54 + 4 * i] = f[55 + 4 * i] = f[56 + 4 * i] = grey;
    }
    return f + data;
}

// Passes only when decoding throws VellumError with this exact message. Another exception type is
// not caught here and fails the calling test, and a failure does not stop the caller's loop, so
// later cases still run.
void expectInvalid(const QByteArray &bytes, const char *what)
{
    try {
        DecodeBitmap(bytes);
        ADD_FAILURE() << what << ": accepted";
    } catch (const VellumError &e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid") << what;
    }
}

const QList<QRgb> FourColours = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 255, 255)};

// The multipliers are odd, so the first 256 entries all differ in red; from entry 256 on the list
// repeats. Forty colours therefore fit an 8-bit palette without loss.
QList<QRgb> manyColours(int n)
{
    QList<QRgb> colours;
    for (int i = 0; i < n; ++i)
        colours.append(qRgb((i * 37) % 256, (i * 91) % 256, (i * 13 + 40) % 256));
    return colours;
}

class BitmapFiles : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    void SetUp() override
    {
        if (imageMagickConvert().isEmpty())
            GTEST_SKIP() << "ImageMagick is not installed";
    }
    // Makes a file with ImageMagick from the picture and the given output options.
    QString make(const QImage &image, const QStringList &options, const QString &name)
    {
        const QString source = dir.filePath(name + ".ppm");
        writeFileBytes(source, ppm(image));
        const QString target = dir.filePath(name + ".bmp");
        QStringList args{source};
        args += options;
        // The last option is a format prefix that must be joined to the path in one argument, such
        // as BMP3: followed by the target. The options must therefore not be empty, or the target
        // would be appended to the source path.
        args.last() = args.last() + target;
        EXPECT_EQ(runProgram(imageMagickConvert(), args), 0) << args.join(' ').toStdString();
        return target;
    }
    // The folder and the files in it are removed when the fixture is destroyed after each test, so
    // names need to be unique only within one test.
    QTemporaryDir dir;
};

} // namespace

TEST_F(BitmapFiles, ReadsEveryFormatImageMagickWrites)
{
    const struct {
        const char *name;
        QStringList options; // the last one is the output prefix
        QList<QRgb> colours;
        int bpp;
        quint32 compression;
        // Five-bit channels have steps of about 255 / 31 = 8.2, so the 16-bit rows allow a
        // difference of 10. The other rows must match exactly.
        int tolerance;
    } cases[] = {
        {"1bit", {"-type", "bilevel", "BMP3:"}, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, 1, 0, 0},
        {"4bit", {"-type", "palette", "BMP3:"}, FourColours, 4, 0, 0},
        {"8bit", {"-type", "palette", "-compress", "none", "BMP3:"}, manyColours(40), 8, 0, 0},
        {"rle8", {"-type", "palette", "-compress", "RLE", "BMP3:"}, manyColours(40), 8, 1, 0},
        {"24bit", {"-type", "truecolor", "BMP3:"}, manyColours(300), 24, 0, 0},
        {"core24", {"-type", "truecolor", "BMP2:"}, manyColours(300), 24, 0, 0},
        {"core4", {"-type", "palette", "BMP2:"}, FourColours, 4, 0, 0},
        {"v5-555", {"-define", "bmp:subtype=RGB555", "BMP:"}, manyColours(300), 16, 3, 10},
        {"v5-565", {"-define", "bmp:subtype=RGB565", "BMP:"}, manyColours(300), 16, 3, 10},
        {"v5-32", {"-type", "truecoloralpha", "BMP:"}, manyColours(300), 32, 3, 0},
    };
    for (const auto &c : cases) {
        // A width of 37 makes most formats pad their rows to four bytes: at 24 bits 111 bytes
        // become 112, at 1 bit 5 become 8. A reader that ignores the padding would shift each
        // following row.
        const QImage image = sample(37, 11, c.colours);
        const Bitmap bitmap = ReadBitmapFile(make(image, c.options, c.name));
        EXPECT_EQ(bitmap.format.bitsPerPixel, c.bpp) << c.name;
        EXPECT_EQ(bitmap.format.compression, c.compression) << c.name;
        EXPECT_EQ(bitmap.pixels.format(), QImage::Format_RGB32) << c.name;
        EXPECT_LE(maxChannelDifference(bitmap.pixels, image), c.tolerance) << c.name;
    }
}

TEST_F(BitmapFiles, WritesBackInTheSourceFormatReadableByImageMagick)
{
    const struct {
        const char *name;
        QStringList options;
        QList<QRgb> colours;
        int tolerance;
    } cases[] = {
        {"1bit", {"-type", "bilevel", "BMP3:"}, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, 0},
        {"4bit", {"-type", "palette", "BMP3:"}, FourColours, 0},
        {"rle8", {"-type", "palette", "-compress", "RLE", "BMP3:"}, manyColours(40), 0},
        {"24bit", {"-type", "truecolor", "BMP3:"}, manyColours(300), 0},
        {"v5-565", {"-define", "bmp:subtype=RGB565", "BMP:"}, manyColours(300), 10},
        {"v5-32", {"-type", "truecoloralpha", "BMP:"}, manyColours(300), 0},
    };
    for (const auto &c : cases) {
        const QImage image = sample(23, 9, c.colours);
        const Bitmap original = ReadBitmapFile(make(image, c.options, c.name));
        const QString written = dir.filePath(QString("out-%1.bmp").arg(c.name));
        WriteBitmapFile(written, original);
        const Bitmap again = ReadBitmapFile(written);
        EXPECT_EQ(again.format.bitsPerPixel, original.format.bitsPerPixel) << c.name;
        EXPECT_EQ(again.format.palette, original.format.palette) << c.name;
        // The second read is compared with the first read, not with the sample, so it must be
        // exact even at 16 bits, where the loss already happened when the source file was made.
        // The tolerance applies only to the comparison with the sample below.
        EXPECT_EQ(maxChannelDifference(again.pixels, original.pixels), 0) << c.name;
        EXPECT_LE(maxChannelDifference(readWithImageMagick(written, dir), image), c.tolerance) << c.name;
    }
}

TEST_F(BitmapFiles, DrawnColoursOnAPaletteBitmapTakeTheNearestEntry)
{
    Bitmap bitmap = ReadBitmapFile(make(sample(8, 4, FourColours), {"-type", "palette", "BMP3:"}, "pal"));
    // Both colours lie far closer to one entry than to the rest: (250, 10, 5) is off from red by
    // at most 10 in a channel, but from white by 245 or more in two channels.
    bitmap.pixels.setPixel(0, 0, qRgb(250, 10, 5)); // near red
    bitmap.pixels.setPixel(1, 0, qRgb(20, 20, 200)); // near blue
    const Bitmap back = DecodeBitmap(EncodeBitmap(bitmap));
    EXPECT_EQ(back.pixels.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixels.pixel(1, 0), qRgb(0, 0, 255));
}

TEST_F(BitmapFiles, ThirtyTwoBitLayoutByteForByte)
{
    const QImage image = sample(5, 3, manyColours(60));
    const struct {
        const char *name;
        QStringList options;
        // A count of -1 means that the converted file must keep as many palette entries as its
        // source has; 0 means that it has no palette.
        int paletteEntries;
    } cases[] = {
        {"from24", {"-type", "truecolor", "BMP3:"}, 0},
        {"from8", {"-type", "palette", "BMP3:"}, -1},
    };
    for (const auto &c : cases) {
        const Bitmap source = ReadBitmapFile(make(image, c.options, c.name));
        const Bitmap b32 = ConvertTo32(source);
        const QByteArray bytes = EncodeBitmap(b32);
        const int entries = c.paletteEntries < 0 ? int(source.format.palette.size()) : c.paletteEntries;
        if (c.paletteEntries < 0) {
            EXPECT_GT(entries, 0);
        }
        // Pixels follow the 54 header bytes and the palette. Without a palette the file has 54 + 5
        // * 3 * 4 = 114 bytes, as 32-bit rows need no padding.
        const int offset = 54 + 4 * entries;
        ASSERT_EQ(bytes.size(), offset + 5 * 3 * 4) << c.name;
        EXPECT_EQ(bytes.left(2), "BM");
        EXPECT_EQ(le32(bytes, 2), quint32(bytes.size()));
        EXPECT_EQ(le32(bytes, 6), 0u);
        EXPECT_EQ(le32(bytes, 10), quint32(offset));
        EXPECT_EQ(le32(bytes, 14), 40u);
        EXPECT_EQ(le32(bytes, 18), 5u);
        EXPECT_EQ(le32(bytes, 22), 3u);
        EXPECT_EQ(le16(bytes, 26), 1);
        EXPECT_EQ(le16(bytes, 28), 32);
        EXPECT_EQ(le32(bytes, 30), 0u);
        // The image size field holds the pixel bytes alone: 5 * 3 * 4 = 60.
        EXPECT_EQ(le32(bytes, 34), 60u);
        EXPECT_EQ(le32(bytes, 38), 0u);
        EXPECT_EQ(le32(bytes, 42), 0u);
        EXPECT_EQ(le32(bytes, 46), quint32(entries));
        EXPECT_EQ(le32(bytes, 50), 0u);
        for (int i = 0; i < entries; ++i) {
            const QRgb p = source.format.palette[i];
            EXPECT_EQ(bytes.mid(54 + 4 * i, 4), bgr0(p));
        }
        // Bottom row first, blue, green, red, 0.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // File row y holds picture row 2 - y, so the first 20 pixel bytes are the bottom
                // row.
                const QRgb p = image.pixel(x, 2 - y);
                EXPECT_EQ(bytes.mid(offset + (y * 5 + x) * 4, 4),
                          bgr0(p))
                    << c.name << " " << x << "," << y;
            }
        const QString path = dir.filePath(QString("%1-32.bmp").arg(c.name));
        writeFileBytes(path, bytes);
        EXPECT_EQ(maxChannelDifference(readWithImageMagick(path, dir), image), 0) << c.name;
    }
}

TEST(BitmapDecode, SixteenBitFiveFiveFiveAndTopDownRows)
{
    Bitmap b;
    // Channel values are multiples of 8 and so fit five bits exactly. The tolerance below leaves
    // open how they are widened again: 31 may come back as 248 or as 255.
    b.pixels = sample(6, 4, {qRgb(248, 0, 0), qRgb(0, 248, 0), qRgb(0, 0, 248), qRgb(8, 16, 24)});
    b.format.bitsPerPixel = 16;
    QByteArray bytes = EncodeBitmap(b);
    EXPECT_EQ(le16(bytes, 28), 16);
    EXPECT_EQ(le32(bytes, 30), 0u);
    EXPECT_LE(maxChannelDifference(DecodeBitmap(bytes).pixels, b.pixels), 8);

    // The same file stored top-down: negative height, rows reversed.
    b.format.bitsPerPixel = 24;
    bytes = EncodeBitmap(b);
    QByteArray topDown = bytes.left(54);
    qToLittleEndian<qint32>(-4, topDown.data() + 22);
    // Six pixels of 3 bytes take 18 bytes, padded to 20. There is no palette, so rows start at
    // offset 54, and copying from row 3 down to row 0 puts the top row of the picture first.
    const int stride = 20;
    for (int row = 3; row >= 0; --row)
        topDown += bytes.mid(54 + row * stride, stride);
    EXPECT_EQ(maxChannelDifference(DecodeBitmap(topDown).pixels, b.pixels), 0);
}

TEST(BitmapDecode, RunLengthFourBits)
{
    // 6 x 2, palette black/red/green; bottom row: run of 4 (1,2 alternating) then absolute 2,1,2
    // (the last one falls outside and is clipped);
    // top row: delta skips 2, then a run of 2 green, end of bitmap.
    QByteArray f(14 + 40 + 16, '\0');
    // The file size at offset 2 stays zero in this header, so decoding it also requires the reader
    // to accept that.
    f[0] = 'B';
    f[1] = 'M';
    qToLittleEndian<quint32>(40, f.data() + 14);
    qToLittleEndian<qint32>(6, f.data() + 18);
    qToLittleEndian<qint32>(2, f.data() + 22);
    qToLittleEndian<quint16>(1, f.data() + 26);
    qToLittleEndian<quint16>(4, f.data() + 28);
    qToLittleEndian<quint32>(2, f.data() + 30);
    qToLittleEndian<quint32>(4, f.data() + 46);
    const QRgb pal[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // Masking clears the alpha byte that qRgb sets. Red becomes 0x00FF0000, stored as 00 00 FF 00:
    // blue, green, red, 0.
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<quint32>(pal[i] & 0xFFFFFF, f.data() + 54 + 4 * i);
    // The size is still 14 + 40 + 16 = 70 here, which is where the data begins; this has to come
    // before the data is appended.
    qToLittleEndian<quint32>(quint32(f.size()), f.data() + 10);
    // In order: 04 12 paints 1, 2, 1, 2; 00 03 21 20 gives three literal pixels 2, 1, 2 and a
    // spare half byte; 00 00 ends the row; 00 02 02 00 moves two pixels right; 02 22 paints two of
    // entry 2; 00 01 ends the bitmap. The bottom row gets 4 + 3 = 7 pixels for a width of 6, hence
    // the clipping.
    f += QByteArray::fromHex("0412" "00032120" "0000" "00020200" "0222" "0001");
    const Bitmap b = DecodeBitmap(f);
    const QRgb bottom[6] = {pal[1], pal[2], pal[1], pal[2], pal[2], pal[1]};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(b.pixels.pixel(x, 1), bottom[x]) << x;
    // Pixels that the data skips or never reaches are expected to show palette entry 0.
    const QRgb top[6] = {pal[0], pal[0], pal[2], pal[2], pal[0], pal[0]};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(b.pixels.pixel(x, 0), top[x]) << x;
}

TEST(BitmapDecode, HostileHeadersAreRefusedWithoutAllocating)
{
    Bitmap b;
    b.pixels = sample(4, 4, FourColours);
    b.format.bitsPerPixel = 8;
    b.format.palette = FourColours;
    const QByteArray good = EncodeBitmap(b);
    // The unchanged file must decode first; otherwise the refusals below could come from a bad
    // starting file and prove nothing about the changes.
    ASSERT_NO_THROW(DecodeBitmap(good));

    const struct {
        const char *what;
        std::function<void(QByteArray &)> change;
    } mutations[] = {
        {"not BM", [](QByteArray &f) { f[0] = 'X'; }},
        {"huge width", [](QByteArray &f) { qToLittleEndian<qint32>(2000000000, f.data() + 18); }},
        {"huge height", [](QByteArray &f) { qToLittleEndian<qint32>(-2000000000, f.data() + 22); }},
        {"most negative height", [](QByteArray &f) { qToLittleEndian<qint32>(INT32_MIN, f.data() + 22); }},
        {"zero width", [](QByteArray &f) { qToLittleEndian<qint32>(0, f.data() + 18); }},
        {"width past the data", [](QByteArray &f) { qToLittleEndian<qint32>(400, f.data() + 18); }},
        {"offset past the end", [](QByteArray &f) { qToLittleEndian<quint32>(1u << 30, f.data() + 10); }},
        {"odd bit count", [](QByteArray &f) { qToLittleEndian<quint16>(7, f.data() + 28); }},
        {"two planes", [](QByteArray &f) { qToLittleEndian<quint16>(2, f.data() + 26); }},
        {"unknown header size", [](QByteArray &f) { qToLittleEndian<quint32>(20, f.data() + 14); }},
        {"header past the end", [](QByteArray &f) { qToLittleEndian<quint32>(124, f.data() + 14); f.truncate(80); }},
        {"palette larger than the bits", [](QByteArray &f) { qToLittleEndian<quint32>(300, f.data() + 46); }},
        {"palette index out of range", [](QByteArray &f) { f[int(le32(f, 10))] = char(200); }},
        {"unknown compression", [](QByteArray &f) { qToLittleEndian<quint32>(9, f.data() + 30); }},
        {"run length with the wrong bits", [](QByteArray &f) { qToLittleEndian<quint32>(2, f.data() + 30); }},
        {"truncated pixels", [](QByteArray &f) { f.chop(1); }},
    };
    for (const auto &m : mutations) {
        // Each change starts from a fresh copy, so one case cannot hide or cause the failure of
        // another.
        QByteArray f = good;
        m.change(f);
        expectInvalid(f, m.what);
    }
    // Every prefix of a valid file either fails cleanly or reads.
    for (int n = 0; n < good.size(); ++n)
        expectInvalid(good.left(n), "prefix");
}

TEST(BitmapRead, MissingFileGivesThePlatformMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyChart.BMP");
    try {
        ReadBitmapFile(path);
        FAIL();
    } catch (const VellumError &e) {
        // Only the start of the message is compared, because the reason after it comes from the
        // platform.
        EXPECT_TRUE(e.message().startsWith("Cannot open file \"" + QDir::toNativeSeparators(path) + "\". ")) << e.what();
    }
}

TEST(BitmapWrite, FailedWriteKeepsTheOldFileWhole)
{
    QTemporaryDir dir;
    Bitmap b;
    b.pixels = sample(4, 4, FourColours);
    const QString path = dir.filePath("Export.bmp");
    WriteBitmapFile(path, b);
    // The same picture is written to the small disk below, so these bytes also serve as the
    // expected content there.
    const QByteArray before = readFileBytes(path);
    // A write that fails part-way, on a real full filesystem.
    SmallFilesystem disk(256);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "cannot mount a small filesystem here";
    const QString onDisk = disk.path() + "/Export.bmp";
    WriteBitmapFile(onDisk, b);
    // The first version has to be in place before the disk is filled, as the test is about
    // replacing an existing file.
    disk.fill();
    Bitmap large;
    large.pixels = sample(300, 300, FourColours); // about 360 KB at 32 bits: more than the disk holds
    large.format.bitsPerPixel = 32;
    try {
        WriteBitmapFile(onDisk, large);
        ADD_FAILURE() << "a write to a full disk reported success";
    } catch (const VellumError &e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(readFileBytes(onDisk), before) << "the old file stays whole";
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList({"Export.bmp", "filler"})) << "no temporary left";
}

TEST(BitmapWrite, SmallWriteToAFullDiskIsAnErrorNotAnEmptyFile)
{
    // A write that fits the buffer fails only at the flush: commit must not rename then.
    SmallFilesystem disk(128);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "cannot mount a small filesystem here";
    Bitmap b;
    b.pixels = sample(4, 4, FourColours);
    const QString path = disk.path() + "/Export.bmp";
    WriteBitmapFile(path, b);
    const QByteArray before = readFileBytes(path);
    disk.fill();
    EXPECT_THROW(WriteBitmapFile(path, b), VellumError);
    EXPECT_EQ(readFileBytes(path), before);
}

TEST(BitmapWrite, LinksOutOfTheFolderAreRefused)
{
    QTemporaryDir dir, elsewhere;
    Bitmap b;
    b.pixels = sample(4, 4, FourColours);
    const QString outside = elsewhere.filePath("precious.txt");
    writeFileBytes(outside, "keep me");
    ASSERT_TRUE(QFile::link(outside, dir.filePath("Export.bmp")));
    // The second link points to a file that does not exist. QFile::exists follows links and
    // reports false for it, so an existence check alone would take the name as free, and opening
    // it for writing would create new.bmp in the other folder.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("new.bmp"), dir.filePath("Dangling.bmp")));
    for (const char *name : {"Export.bmp", "Dangling.bmp"}) {
        try {
            WriteBitmapFile(dir.filePath(name), b);
            ADD_FAILURE() << name << ": written through the link";
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().startsWith(QString("Cannot create file \"%1\". ").arg(dir.filePath(name))))
                << e.what();
        }
    }
    // An error alone is not enough: the target must keep its content, and the missing one must not
    // have been created.
    EXPECT_EQ(readFileBytes(outside), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("new.bmp")));
}

TEST(BitmapRead, OnlyRegularFilesAreReadAndSizesAreBounded)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.bmp");
    // Opening a pipe for reading waits for a writer, and this one has none, so the file type has
    // to be checked without a blocking open.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.bmp");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString &path : {pipe, zero}) {
        try {
            ReadBitmapFile(path); // a pipe would block here, /dev/zero would never end
            ADD_FAILURE() << path.toStdString();
        } catch (const VellumError &e) {
            EXPECT_TRUE(e.message().startsWith("Cannot open file \"" + path + "\". ")) << e.what();
        }
    }

    // 17 KB of run-length data cannot declare 16384 x 16384 pixels.
    QByteArray rle = bitmapHeader(16384, 16384, 8, 1, 4, QByteArray(17000, '\0'));
    expectInvalid(rle, "RLE8 declaring 1 GiB");

    // A complete file over the pixel limit says so, with its size.
    const int side = 16400;
    // Rows of 1-bit pixels are padded to 32 bits: 16400 pixels need 2050 bytes, rounded up to
    // 2052. All rows are supplied, about 34 MB, so that the size is the reason for the refusal and
    // not missing data.
    const int stride = ((side + 31) / 32) * 4;
    const QByteArray huge = bitmapHeader(side, side, 1, 0, 2, QByteArray(qsizetype(stride) * side, '\0'));
    try {
        DecodeBitmap(huge);
        ADD_FAILURE() << "accepted";
    } catch (const VellumError &e) {
        EXPECT_STREQ(e.what(), "Bitmap image is too large (16400 x 16400 pixels)");
    }
}
