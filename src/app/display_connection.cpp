/*
 * Tries the X server through XCB before Qt does, because Qt ends the program when its own
 * connection fails. Builds for other platforms, or without XCB, return at once.
 */
#include "app/display_connection.h"

#include <QtGlobal>

#include <chrono>
#include <thread>

#if defined(Q_OS_LINUX) && defined(VELLUMSKY_HAVE_XCB)
#include <xcb/xcb.h>
#endif

QString WaitForDisplay()
{
#if defined(Q_OS_LINUX) && defined(VELLUMSKY_HAVE_XCB)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A prefix is tested because the variable may carry options after the platform's name.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {}; // offscreen, wayland, ...: Qt's own business
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        // A Wayland session does without DISPLAY, unless xcb was asked for by name.
        if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return {};
        return QStringLiteral("no display to open the window on: DISPLAY is not set (run it in a desktop session, "
                              "or with QT_QPA_PLATFORM=offscreen)");
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        const int error = xcb_connection_has_error(connection);
        // xcb_connect returns an object even when it fails, and that too must be released, on
        // every attempt.
        xcb_disconnect(connection);
        if (!error)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return QStringLiteral("cannot connect to the display \"%1\": is its X server running, and may this user "
                          "use it?")
        .arg(QString::fromLocal8Bit(display));
#else
    return {};
#endif
}
