#pragma once

#include <QString>
#include <stdexcept>

// An error of the platform layer: its message is what the exception log shows.
class VellumError : public std::runtime_error {
public:
    explicit VellumError(const QString &message)
        : std::runtime_error(message.toUtf8().toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The silent kind: cancels an operation and is never logged.
class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
