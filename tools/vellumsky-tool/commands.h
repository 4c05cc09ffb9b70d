#pragma once

#include <QStringList>

// The tool's commands, one function each: the arguments after "vellumsky-tool COMMAND" (the first
// being "vellumsky-tool COMMAND"), the exit status back.
namespace tool {
int newDatabase(const QStringList &arguments);
int copy(const QStringList &arguments);
int importJet(const QStringList &arguments);
int chart(const QStringList &arguments);
int icon(const QStringList &arguments);
int sky(const QStringList &arguments);
int associate(const QStringList &arguments);
int radiants(const QStringList &arguments);
int session(const QStringList &arguments);
int exportImo(const QStringList &arguments);
int zhr(const QStringList &arguments);
int settings(const QStringList &arguments);
int observation(const QStringList &arguments);
int trajectory(const QStringList &arguments);
int fireballs(const QStringList &arguments);
int solve(const QStringList &arguments);
int photoSky(const QStringList &arguments);
} // namespace tool
