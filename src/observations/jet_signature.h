#pragma once

#include <QString>

// Microsoft Jet (Access) database files, which earlier programs kept their observations in.

// The file begins as a Jet or ACE database does.
bool IsJetDatabaseFile(const QString &path);
// What to do with one: import it with vellumsky-tool import-jet.
QString JetDatabaseAdvice(const QString &path);
