#pragma once

class QSettings;

// Copies every key of the settings an earlier version kept (under "Unknown Organization") into
// the current ones, once: only while the current ones hold nothing; the old ones stay as they are.
// Returns whether anything was copied.
bool CarryOverEarlierSettings(const QSettings &earlier, QSettings &current);
