// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/SocketOwnerTexts.h"

namespace wharvel {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString SocketOwnerTexts::userText(const SocketOwner& owner)
{
    if (owner.user)
        return utf8(*owner.user);
    if (owner.uid)
        return QString::number(*owner.uid);
    return QStringLiteral("\u2014");
}

QString SocketOwnerTexts::processName(const SocketOwner& owner) const
{
    switch (owner.kind(m_viewer)) {
    case SocketOwner::Kind::otherUser:
        return owner.user ? tr("%1's process").arg(utf8(*owner.user))
                          : tr("Process of user %1").arg(*owner.uid);
    case SocketOwner::Kind::viewer:
        return tr("Protected process");
    case SocketOwner::Kind::nobody:
        break;
    }
    return tr("No process");
}

QString SocketOwnerTexts::groupName(const SocketOwner& owner) const
{
    switch (owner.kind(m_viewer)) {
    case SocketOwner::Kind::otherUser:
        return owner.user ? tr("%1's processes").arg(utf8(*owner.user))
                          : tr("Processes of user %1").arg(*owner.uid);
    case SocketOwner::Kind::viewer:
        return tr("Your protected processes");
    case SocketOwner::Kind::nobody:
        break;
    }
    return tr("Sockets without a process");
}

QString SocketOwnerTexts::reason(const SocketOwner& owner) const
{
    switch (owner.kind(m_viewer)) {
    case SocketOwner::Kind::otherUser: {
        const QString who = owner.user ? utf8(*owner.user) : tr("user %1").arg(*owner.uid);
        return tr("This socket belongs to a process of %1, another user. ").arg(who) +
               seeingItNeedsAdministrator();
    }
    case SocketOwner::Kind::viewer:
        return tr("One of your own processes holds this socket, but the system does not let "
                  "its details be read: the process protects itself from inspection, or it "
                  "ended a moment ago. ") +
               seeingItNeedsAdministrator();
    case SocketOwner::Kind::nobody:
        break;
    }
    return tr("No process holds this socket. The system keeps a closed connection for a short "
              "while (Time Wait), and a new connection until a program accepts it; it frees "
              "them by itself.");
}

QString SocketOwnerTexts::quitRefusal(const SocketOwner& owner) const
{
    switch (owner.kind(m_viewer)) {
    case SocketOwner::Kind::otherUser:
        return tr("This process belongs to %1. Quitting another user's process needs "
                  "administrator rights.")
            .arg(owner.user ? utf8(*owner.user) : tr("user %1").arg(*owner.uid));
    case SocketOwner::Kind::viewer:
        return tr("This process does not let itself be read, so it cannot be quit from here.");
    case SocketOwner::Kind::nobody:
        break;
    }
    return tr("No process holds this socket, so there is nothing to quit.");
}

QString SocketOwnerTexts::otherUsersNotice(qint64 count)
{
    return tr("%Ln socket(s) belong(s) to other users' processes.", nullptr,
              static_cast<int>(count));
}

QString SocketOwnerTexts::administratorHint()
{
    return tr("Seeing their processes needs administrator rights: in a terminal, "
              "\u201csudo wharvel-cli list\u201d shows them.");
}

QString SocketOwnerTexts::seeingItNeedsAdministrator()
{
    return tr("Seeing the process needs administrator rights: in a terminal, "
              "\u201csudo wharvel-cli list\u201d shows it.");
}

} // namespace wharvel
