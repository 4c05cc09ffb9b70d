#pragma once

#include "observations/database_target.h"

#include <QString>

#include <optional>

// The shared database kept in the user's settings ("database/shared"): none for the local file.
// A setting that names no shared database is refused; `refusal` then says why and what is used.
std::optional<DatabaseTarget> ReadSharedDatabaseSetting(QString &refusal);
// Keeps the chosen database: a shared one's address, or none for the local file.
void KeepSharedDatabaseSetting(const DatabaseTarget &chosen);
