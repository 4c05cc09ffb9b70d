#pragma once

#include <QString>

// Before the GUI application starts: when Qt will use X11, waits up to about ten seconds for the
// X server of DISPLAY to accept a connection. Returns why no window can be opened (no display
// named, or none answering), empty when the application may start.
QString WaitForDisplay();
