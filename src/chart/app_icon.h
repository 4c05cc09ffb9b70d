#pragma once

#include <QIcon>
#include <QImage>

// The program's icon, a meteor streaking across a night sky, drawn at size x size pixels.
QImage DrawAppIcon(int size);

// The icon at the usual sizes.
QIcon AppIcon();
