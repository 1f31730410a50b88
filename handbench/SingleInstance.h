#pragma once
// One Handbench per user: the first start holds a lock file in the user's
// runtime folder for the life of its main window and listens on a local
// socket beside it. A later start finds the lock held, hands over to the
// first (it tells it through the socket that it was started again) and
// ends at once without a window; the first keeps running as it was.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace hb {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// @p folder: where the lock and the socket live (empty: the user's runtime folder).
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// True when this process is the first: it holds the lock and listens.
    bool acquire();
    /// A later start: tells the first one; true when it answered.
    bool handOver(int timeoutMs = 3000);

    QString lockPath() const;
    QString socketPath() const;
    /// How many later starts handed over to this one.
    int handOvers() const { return m_handOvers; }

signals:
    void handedOver();

private:
    void onConnection();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    int m_handOvers = 0;
};

} // namespace hb
