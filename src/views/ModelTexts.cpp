// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ModelTexts.h"

#include <QCoreApplication>

namespace wharvel {

namespace {

// What lupdate collects for the translators: the English texts of the models, under the
// contexts the functions below translate with. A text missing here stays English.
[[maybe_unused]] constexpr const char* stateTexts[] = {
    QT_TRANSLATE_NOOP("wharvel::SocketState", "Listen"),
    QT_TRANSLATE_NOOP("wharvel::SocketState", "Established"),
    QT_TRANSLATE_NOOP("wharvel::SocketState", "Close Wait"),
    QT_TRANSLATE_NOOP("wharvel::SocketState", "Time Wait"),
    QT_TRANSLATE_NOOP("wharvel::SocketState", "SYN Sent"),
    QT_TRANSLATE_NOOP("wharvel::SocketState", "Other"),
};

[[maybe_unused]] constexpr const char* serviceTexts[] = {
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "FTP Data"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "DHCP Server"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "DHCP Client"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "NetBIOS Name"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "NetBIOS Datagram"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "NetBIOS Session"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "SNMP Trap"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "SMTP Submission"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "Dev Server"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "PostgreSQL Alt"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "VNC Alt"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "IRC Alt"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "HTTP Alt"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "HTTPS Alt"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "HTTP Proxy"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "MongoDB Alt"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "MongoDB Web"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "Elasticsearch Transport"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "RabbitMQ Management"),
    QT_TRANSLATE_NOOP("wharvel::ServiceName", "Kubernetes API"),
};

QString translated(const char* context, std::string_view english)
{
    // translate() looks a text up by its bytes; the model's texts are literals, never cut.
    const std::string key(english);
    return QCoreApplication::translate(context, key.c_str());
}

} // namespace

QString socketStateText(SocketState state)
{
    return translated("wharvel::SocketState", displayName(state));
}

QString serviceText(std::string_view name)
{
    return translated("wharvel::ServiceName", name);
}

} // namespace wharvel
