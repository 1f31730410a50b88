/*
 * Lets one process per folder act as the first start, using a lock file for the decision and a
 * local socket for the message. Call acquire() first; when it gives false, handOver() connects to
 * the owner, sends a greeting line and waits for the answer. In the owner, onConnection() serves
 * such a caller from the event loop, counts it and emits handedOver().
 */
#include "handbench/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace hb {

namespace {

// The name the tool's single-instance guard has always carried.
const char kName[] = "handbench-5C233BDA-8D6C-4db6-8EDE-04734189C09C";
const char kHello[] = "second start\n";
const char kAnswer[] = "ok\n";

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder))
{
    // An empty folder falls back to the runtime folder, and to the temporary folder when the
    // system names none. Both starts must end up with the same folder to meet.
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_folder.isEmpty())
        m_folder = QDir::tempPath();
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock. In the other order a new start could take the lock and
    // listen, and this close could then disturb its socket.
    m_server.close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kName) + QLatin1String(".lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kName) + QLatin1String(".socket"));
}

bool SingleInstance::acquire()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // The lock is ours, so a socket file left by a crashed first start can go.
    QLocalServer::removeServer(socketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(socketPath());
    return true;
}

bool SingleInstance::handOver(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kHello);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The array size counts the closing NUL, hence the minus one: three bytes are awaited. The
    // timeout applies to each wait, not to the whole exchange.
    while (socket.bytesAvailable() < qint64(sizeof kAnswer - 1)) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readAll() == kAnswer;
}

void SingleInstance::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The greeting may arrive in pieces; nothing is read until its newline is there.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kHello) {
                ++m_handOvers;
                socket->write(kAnswer);
                socket->flush();
                emit handedOver();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace hb
