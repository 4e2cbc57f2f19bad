#include "StandinServer.h"

namespace Standin {

struct Server::Impl {
    Scenario scenario;
};

Server::Server(const Scenario &scenario) : d(std::make_unique<Impl>())
{
    d->scenario = scenario;
}

Server::~Server() = default;

bool Server::start(quint16, QString *error)
{
    if (error)
        *error = QStringLiteral("not built yet");
    return false;
}

void Server::stop() {}
bool Server::isRunning() const { return false; }
quint16 Server::port() const { return 0; }

QString Server::odbcConnectionString(const QString &user, const QString &password, const QString &database,
                                     const QString &tdsVersion) const
{
    Q_UNUSED(user);
    Q_UNUSED(password);
    Q_UNUSED(database);
    Q_UNUSED(tdsVersion);
    return {};
}

void Server::setScenario(const Scenario &scenario) { d->scenario = scenario; }
Scenario Server::scenario() const { return d->scenario; }
void Server::addRule(const Rule &rule) { d->scenario.rules.add(rule); }
QList<Call> Server::calls() const { return {}; }
QStringList Server::callTexts() const { return {}; }
QList<Call> Server::unmatchedCalls() const { return {}; }
void Server::clearCalls() {}
bool Server::waitForCalls(int, int) const { return false; }
int Server::connectionCount() const { return 0; }
bool Server::waitForConnectionCount(int, int) const { return false; }

} // namespace Standin
