/*
 * Drives the main window as a user would and builds the files such tests need. A test usually
 * makes a ProgramFolder, opens a window on it and then clicks charts, triggers menu commands or
 * fills the entry fields through the helpers here. Modal questions block the click that raises
 * them, so their answers are queued beforehand on a timer. JpegWithExif stands apart from the
 * window: it assembles a picture with chosen camera data in memory.
 */
#include "support/test_support.h"
#include <QBuffer>
#include <libexif/exif-data.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/chart_image.h"
#include "app/sessions_dialog.h"
#include "chart/bitmap_file.h"
#include "observations/schema.h"

#include <QCursor>
#include <QPointer>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <gtest/gtest.h>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

// Grid lines fall on every column and row divisible by 50, the first included: a width of 101 has
// them at 0, 50 and 100.
Bitmap patternChart(int width, int height, int bitsPerPixel)
{
    Bitmap b;
    b.pixels = QImage(width, height, QImage::Format_RGB32);
    b.pixels.fill(Qt::white);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 50 == 0 || y % 50 == 0)
                b.pixels.setPixel(x, y, qRgb(128, 128, 128));
    // The pixels stay 32-bit in memory; only the format record carries the requested depth, with a
    // palette at 8 bits or fewer.
    b.format.bitsPerPixel = bitsPerPixel;
    if (bitsPerPixel <= 8)
        b.format.palette = {qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(0, 0, 0), qRgb(255, 0, 0)};
    return b;
}

// Either file can be left out, for tests of a folder that lacks it.
ProgramFolder::ProgramFolder(int chartWidth, int chartHeight, bool withChart, bool withDatabase)
{
    if (withChart)
        WriteBitmapFile(file("SkyChart.BMP"), patternChart(chartWidth, chartHeight));
    if (withDatabase)
        CreateObservationDatabase(file("SkyDB.mdb"));
}

std::unique_ptr<TForm1> openWindow(const ProgramFolder &folder, const RegionalSettings &regional)
{
    auto form = std::make_unique<TForm1>(folder.path(), regional);
    form->show();
    (void)QTest::qWaitForWindowExposed(form.get());
    return form;
}

// Looks at the top level of the popup menu only, so entries of the sky submenu need
// triggerSkyCommand. A name that matches nothing triggers nothing.
void triggerMenuCommand(TForm1 &form, const char *name)
{
    for (QAction *a : form.PopupMenu()->actions())
        if (a->objectName() == QLatin1String(name))
            a->trigger();
}

void doubleClickChart(TForm1 &form, QPoint chartPixel)
{
    ChartImage *image = form.ui()->Image1;
    const QPoint at = image->widgetPointOf(chartPixel); // the same point at 100 %
    // The simulated double-click does not move the cursor itself, so code that asks for the
    // cursor's position would otherwise get an old one.
    QCursor::setPos(image->mapToGlobal(at));
    QTest::mouseDClick(image, Qt::LeftButton, Qt::NoModifier, at);
}

void triggerSkyCommand(TForm1 &form, const char *name)
{
    QMenu *sky = form.PopupMenu()->findChild<QMenu *>("SkyMenu");
    ASSERT_NE(sky, nullptr);
    for (QAction *a : sky->actions())
        if (a->objectName() == QLatin1String(name))
            a->trigger();
}

// Fills the entry but does not save it. setText bypasses key handling and does not emit
// textEdited; markAndSave types real keys instead. The same digits go into all three fields.
void markAndFillEntry(TForm1 &form, QPoint start, QPoint end, const QString &comment, const QString &digits)
{
    doubleClickChart(form, start);
    doubleClickChart(form, end);
    Ui::TForm1 &u = *form.ui();
    u.Memo1->setPlainText(comment);
    for (QLineEdit *edit : {u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC})
        edit->setText(digits);
}

void markAndSave(TForm1 &form, QPoint start, QPoint end)
{
    doubleClickChart(form, start);
    doubleClickChart(form, end);
    for (const char *field : {"EditOBHOUR", "EditOBMIN", "EditOBSEC"}) {
        QLineEdit *edit = form.findChild<QLineEdit *>(field);
        edit->clear();
        QTest::keyClicks(edit, "1");
    }
    // By now each of the three fields holds 1, typed after clearing whatever the marking had put
    // there.
    QTest::mouseClick(form.ui()->btn1, Qt::LeftButton);
}


// Returns the question's text, or an empty string when no message box was active.
QString clickAndAnswerTheQuestion(const std::function<void()> &click, int answer)
{
    QString asked;
    // Queued before the click, because a modal box keeps click() from returning. The timer then
    // fires inside the box's own event loop, while the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Read before the button is pressed, as the box may be gone afterwards.
        asked = box->text();
        QAbstractButton *button = box->button(QMessageBox::StandardButton(answer));
        if (!button) {
            ADD_FAILURE() << "the question has no such button: " << asked.toStdString();
            // Without this the box would stay open and the test would hang in click().
            box->reject();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    });
    click();
    return asked;
}

// False means the command opened no window, and the work was not run.
bool inSessionsWindow(TForm1 &form, const std::function<void(SessionsDialog *)> &work)
{
    triggerSkyCommand(form, "ObservingSessions1");
    // The pointer turns null when the dialog is deleted, so the work may close the window itself.
    QPointer<SessionsDialog> dialog = form.findChild<SessionsDialog *>(QStringLiteral("SessionsDialog"));
    if (!dialog)
        return false;
    EXPECT_FALSE(dialog->isModal()) << "the sessions window leaves the main window usable";
    work(dialog);
    if (dialog) {
        // Closing with unsaved edits asks a question, which has to be answered from the timer.
        if (dialog->hasUnsavedEdits())
            clickAndAnswerTheQuestion([&] { dialog->close(); }, QMessageBox::Discard);
        else
            dialog->close();
    }
    // Deletion by deleteLater waits for an event loop; delivering those events now lets the next
    // line check that the window is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "closed and gone";
    return true;
}

// Unlike clickAndAnswerTheQuestion, this fails the test if the timer finds no message box.
bool clickAndCancelTheQuestion(const std::function<void()> &click)
{
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no question came";
            return;
        }
        asked = true;
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel)) << "Cancel is the default";
        // Return presses the default button, so the answer is Cancel only because of the check
        // above.
        QTest::keyClick(box, Qt::Key_Return);
    });
    click();
    return asked;
}

// libexif builds the EXIF block, Qt encodes the picture, and the block is then spliced into the
// JPEG bytes.
QByteArray JpegWithExif(const QImage &picture, const QString &taken, const QString &make, const QString &model,
                        double focalLengthMm)
{
    ExifData *data = exif_data_new();
    // Must match the order given to exif_set_rational below, which writes raw bytes.
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    auto add = [&](ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components, const void *bytes, unsigned size) {
        ExifEntry *entry = exif_entry_new();
        entry->tag = tag;
        entry->format = format;
        entry->components = components;
        entry->size = size;
        // The entry takes over this buffer and libexif frees it, so it must come from the C heap
        // rather than from new.
        entry->data = static_cast<unsigned char *>(calloc(1, size));
        memcpy(entry->data, bytes, size);
        exif_content_add_entry(data->ifd[ifd], entry);
        // The content now holds its own reference; this gives up ours, and exif_data_unref later
        // frees the rest.
        exif_entry_unref(entry);
    };
    auto ascii = [&](ExifIfd ifd, ExifTag tag, const QString &text) {
        const QByteArray bytes = text.toLatin1();
        // EXIF counts the terminating zero, so a text of 7 letters has 8 components. QByteArray
        // keeps that zero behind its data.
        add(ifd, tag, EXIF_FORMAT_ASCII, unsigned(bytes.size() + 1), bytes.constData(), unsigned(bytes.size() + 1));
    };
    ascii(EXIF_IFD_0, EXIF_TAG_MAKE, make);
    ascii(EXIF_IFD_0, EXIF_TAG_MODEL, model);
    ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, taken);
    if (focalLengthMm > 0) {
        unsigned char rational[8];
        // Kept to a tenth of a millimetre: 35.5 becomes 355/10. Zero or less leaves the tag out.
        exif_set_rational(rational, EXIF_BYTE_ORDER_INTEL, ExifRational{unsigned(std::lround(focalLengthMm * 10)), 10});
        add(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, EXIF_FORMAT_RATIONAL, 1, rational, 8);
    }
    unsigned char *block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &block, &size);
    exif_data_unref(data);
    // A copy, so the block can be freed straight away.
    const QByteArray exif(reinterpret_cast<const char *>(block), int(size)); // starts "Exif\0\0"
    free(block);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    // The APP1 segment right after the start-of-image marker.
    QByteArray app1("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker, high byte first: a block of 300
    // bytes gives 302, written 01 2E. Two bytes hold at most 65535.
    const int length = int(exif.size()) + 2;
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}
