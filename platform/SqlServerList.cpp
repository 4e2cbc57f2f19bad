#include "platform/SqlServerList.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSet>
#include <QUdpSocket>

namespace platform
{

namespace
{

constexpr char ClntBcastEx = 0x02;
constexpr char ClntUcastEx = 0x03;
constexpr char SvrResp = 0x05;

void appendUnique(QStringList &into, QSet<QString> &seen, const QStringList &names)
{
    for (const QString &name : names) {
        const QString key = name.toLower();
        if (name.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        into.append(name);
    }
}

} // namespace

QByteArray browserRequest(bool broadcast)
{
    return QByteArray(1, broadcast ? ClntBcastEx : ClntUcastEx);
}

QStringList parseBrowserResponse(const QByteArray &datagram)
{
    if (datagram.size() < 3 || datagram.at(0) != SvrResp)
        return {};
    const int size = quint8(datagram.at(1)) | (quint8(datagram.at(2)) << 8);
    const QString text = QString::fromLocal8Bit(datagram.mid(3, size));

    // One instance is a run of "key;value;" pairs ended by an empty key (";;").
    QStringList names;
    const QStringList instances = text.split(QLatin1String(";;"), Qt::SkipEmptyParts);
    for (const QString &instance : instances) {
        const QStringList parts = instance.split(QLatin1Char(';'));
        QString server;
        QString name;
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            if (parts.at(i).compare(QLatin1String("ServerName"), Qt::CaseInsensitive) == 0)
                server = parts.at(i + 1);
            else if (parts.at(i).compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
                name = parts.at(i + 1);
        }
        if (server.isEmpty())
            continue;
        if (name.isEmpty() || name.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0)
            names.append(server);
        else
            names.append(server + QLatin1Char('\\') + name);
    }
    return names;
}

QStringList queryBrowser(const QHostAddress &target, quint16 port, int timeoutMs)
{
    QStringList names;
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        return names;
    const bool broadcast = target == QHostAddress(QHostAddress::Broadcast);
    if (socket.writeDatagram(browserRequest(broadcast), target, port) < 0)
        return names;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (socket.hasPendingDatagrams())
            names += parseBrowserResponse(socket.receiveDatagram().data());
        // A single host answers once; only a broadcast waits for more.
        if (!broadcast && !names.isEmpty())
            break;
    }
    return names;
}

ServerLookup ServerLookup::system()
{
    ServerLookup lookup;
    lookup.freeTdsFiles = defaultFreeTdsConfigFiles();
    return lookup;
}

QStringList listSqlServers(const ServerLookup &lookup)
{
    QStringList names;
    QSet<QString> seen;
    appendUnique(names, seen, freeTdsConfigServers(lookup.freeTdsFiles));
    if (lookup.odbcDataSources)
        appendUnique(names, seen, odbcDataSourceServers());
    if (!lookup.browserTarget.isNull())
        appendUnique(names, seen,
                     queryBrowser(lookup.browserTarget, lookup.browserPort, lookup.browserTimeoutMs));
    return names;
}

} // namespace platform
