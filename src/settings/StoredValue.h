// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace wharvel {

class Preferences;

// Typed reads of keys the window keeps in the preferences. The INI file keeps no types (a
// stored number or flag reads back as text) and another program may have written anything
// there: a value that is not of the asked type reads as absent.
std::optional<bool> storedBool(const Preferences& preferences, const QString& key);
std::optional<double> storedNumber(const Preferences& preferences, const QString& key);
// Binary state (a header's or a splitter's) is stored as base64 text.
QByteArray storedBytes(const Preferences& preferences, const QString& key);
void storeBytes(Preferences& preferences, const QString& key, const QByteArray& bytes);

} // namespace wharvel
