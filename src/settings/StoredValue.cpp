// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StoredValue.h"

#include <cmath>

#include "settings/Preferences.h"

namespace wharvel {

std::optional<bool> storedBool(const Preferences& preferences, const QString& key)
{
    const QVariant value = preferences.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<double> storedNumber(const Preferences& preferences, const QString& key)
{
    const QVariant value = preferences.value(key);
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QByteArray storedBytes(const Preferences& preferences, const QString& key)
{
    const QVariant value = preferences.value(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

void storeBytes(Preferences& preferences, const QString& key, const QByteArray& bytes)
{
    preferences.setValue(key, QString::fromLatin1(bytes.toBase64()));
}

} // namespace wharvel
