// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ElevationViewModel.h"

#include <QPointer>

#include "concurrency/BackgroundExecutor.h"
#include "concurrency/GuiThread.h"
#include "helper/ElevatedBackend.h"
#include "viewmodels/SetIfChanged.h"

namespace wharvel {

namespace {

// The helper's failures in the user's language; the helper library names them in English.
QString text(const helper::HelperError& error)
{
    switch (error.failure) {
    case helper::HelperFailure::cancelled:
        return ElevationViewModel::tr("Authentication was cancelled.");
    case helper::HelperFailure::notAuthorized:
        return ElevationViewModel::tr(
            "Authentication failed: you are not allowed to see other users' processes.");
    case helper::HelperFailure::noAgent:
        return ElevationViewModel::tr("No authentication agent is running, so Wharvel cannot "
                                      "ask for the administrator password.");
    case helper::HelperFailure::cannotStart:
        return ElevationViewModel::tr("The program that asks for the administrator password "
                                      "(pkexec) could not be started.");
    case helper::HelperFailure::notInstalled:
        return ElevationViewModel::tr("The privileged helper is not installed.");
    case helper::HelperFailure::ended:
        break;
    case helper::HelperFailure::nonsense:
        return ElevationViewModel::tr(
            "The privileged helper gave an answer Wharvel does not understand.");
    case helper::HelperFailure::stoppedAnswering:
        return ElevationViewModel::tr("The privileged helper stopped answering.");
    }
    return ElevationViewModel::tr("The privileged helper ended unexpectedly.");
}

} // namespace

ElevationViewModel::ElevationViewModel(std::shared_ptr<helper::ElevatedBackend> backend,
                                       std::vector<std::string> helperCommand, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_helperCommand(std::move(helperCommand))
{
    // The backend reports a lost helper on whichever worker noticed; the guard is made and
    // read on the GUI thread only.
    auto guard = std::make_shared<QPointer<ElevationViewModel>>(this);
    m_backend->setOnLost([guard](const helper::HelperError& error) {
        const QString why = text(error);
        postToGuiThread([guard, why] {
            if (*guard)
                (*guard)->helperLost(why);
        });
    });
}

ElevationViewModel::~ElevationViewModel()
{
    m_opening.request_stop();
    m_backend->setOnLost(nullptr);
}

void ElevationViewModel::setFailureMessage(const std::optional<QString>& message)
{
    setIfChanged(this, m_failureMessage, message, &ElevationViewModel::failureMessageChanged);
}

void ElevationViewModel::setElevated(bool elevated)
{
    setIfChanged(this, m_isElevated, elevated, &ElevationViewModel::isElevatedChanged);
}

void ElevationViewModel::setAuthenticating(bool authenticating)
{
    setIfChanged(this, m_isAuthenticating, authenticating,
                 &ElevationViewModel::isAuthenticatingChanged);
}

void ElevationViewModel::showAllProcesses()
{
    if (!isAvailable() || m_isElevated || m_isAuthenticating)
        return;
    setFailureMessage(std::nullopt);
    setAuthenticating(true);
    m_opening = std::stop_source();
    const std::uint64_t generation = ++m_generation;
    using Opened = Expected<std::shared_ptr<helper::HelperConnection>, helper::HelperError>;
    runThenApply(
        backgroundExecutor(), this,
        [command = m_helperCommand, stop = m_opening.get_token()]() -> Opened {
            auto opened = helper::HelperConnection::open(command, stop);
            if (!opened)
                return unexpected(opened.error());
            return std::shared_ptr<helper::HelperConnection>(std::move(*opened));
        },
        [this, generation](Opened opened) {
            if (generation != m_generation) {
                if (opened)
                    helper::ElevatedBackend::release(std::move(*opened)); // abandoned
                return;
            }
            setAuthenticating(false);
            if (!opened) {
                setFailureMessage(text(opened.error()));
                return;
            }
            m_backend->attach(std::move(*opened));
            setElevated(true);
            Q_EMIT sourceChanged();
        });
}

void ElevationViewModel::showOwnProcessesOnly()
{
    if (m_isAuthenticating) {
        ++m_generation;
        m_opening.request_stop();
        setAuthenticating(false);
    }
    if (!m_isElevated)
        return;
    m_backend->detach();
    setElevated(false);
    Q_EMIT sourceChanged();
}

void ElevationViewModel::helperLost(const QString& why)
{
    // The backend has already gone back to this user's services; a newer connection
    // attached since would not have been reported.
    if (!m_isElevated || m_backend->isElevated())
        return;
    setElevated(false);
    setFailureMessage(tr("%1 Showing your own processes only.").arg(why));
    Q_EMIT sourceChanged();
}

} // namespace wharvel
