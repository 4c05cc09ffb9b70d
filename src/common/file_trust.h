#pragma once

#include <QString>

// Why a file or folder is under another user's control: owned by another user (root aside), or
// writable by every user, or by a group other than the user's own. Empty when it is the user's,
// or when it does not exist.
QString ForeignControlOf(const QString &path);
