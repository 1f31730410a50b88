#pragma once
// The socket server: accepts connections and serves each on a thread of its
// own with its own database connection and provider service. Stop() closes
// the listener, lets every connection finish its current request and waits.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/db/DbConfig.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <atomic>
#include <memory>

namespace aq::server {

class ConnectionWorker;

class AppServer : public QObject {
    Q_OBJECT
public:
    AppServer(DbConfig config, ServerSettings settings, QObject* parent = nullptr);
    ~AppServer() override;

    /// Starts listening; on failure returns false with a message that says
    /// what to do (a busy port, a port below 1024 without privileges).
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;
    /// Closes the listener and every connection; blocks until all are done.
    void stop();
    int connectionCount() const { return m_active.load(); }

private:
    class Listener : public QTcpServer {
    public:
        explicit Listener(AppServer* owner) : QTcpServer(owner), m_owner(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override { m_owner->accept(descriptor); }

    private:
        AppServer* m_owner;
    };

    void accept(qintptr descriptor);
    void reap();

    DbConfig m_config;
    ServerSettings m_settings;
    Listener m_listener;
    QString m_serverName;
    QMutex m_mutex;
    QList<ConnectionWorker*> m_workers;
    std::atomic<int> m_active{0};
};

} // namespace aq::server
