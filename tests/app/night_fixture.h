#pragma once

// What the night-vision tests share: the brightest pixel of a picture, and a Geminid night.
#include "observations/sessions.h"
#include "support/test_support.h"

#include <QImage>

#include <algorithm>
#include <memory>

struct Peak {
    int red = 0, green = 0, blue = 0;
    QPoint where; // where the brightest channel peaks (green and blue counted four times)
};

inline Peak peakOf(const QImage &image)
{
    Peak p;
    int most = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            p.red = std::max(p.red, qRed(c));
            p.green = std::max(p.green, qGreen(c));
            p.blue = std::max(p.blue, qBlue(c));
            if (std::max({qRed(c), qGreen(c) * 4, qBlue(c) * 4}) > most) {
                most = std::max({qRed(c), qGreen(c) * 4, qBlue(c) * 4});
                p.where = QPoint(x, y);
            }
        }
    return p;
}

// The Geminids alone, an observer (LOVAD) at a known site, one session holding one meteor.
inline std::unique_ptr<TForm1> nightWindow(const ProgramFolder &folder)
{
    writeFileBytes(folder.file("showers.csv"),
                   "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                   "GEM,Geminids,12-04,12-20,12-14,262,112,33,0.974,-0.051,35,2.600,120\n");
    auto form = openWindow(folder);
    ObserverSettings settings;
    settings.imoCode = "LOVAD";
    settings.site = Site{52.1, 5.2, 10};
    form->Store().SaveSettings(settings);
    const QDateTime start(QDate(2025, 12, 13), QTime(22, 0), Qt::UTC);
    ObservingSession session = NewSession(settings, start, start.addSecs(3 * 3600));
    SaveSession(form->Store().Connection(), session);
    form->Store().SetOpenSession(session.key);
    markAndSave(*form, QPoint(100, 120), QPoint(300, 200));
    return form;
}
