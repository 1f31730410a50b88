#pragma once
// A real aquabill-server process, for what only a process shows: its memory,
// its signals, being killed and started again.
//
//   aq::test::ServerProcess server(AQ_SERVER_BIN);
//   server.start({"--db", db.location(), "--port", "0"});
//   ... server.port(), server.peakRssBytes(), server.kill9(), server.terminate()

#include <QProcess>
#include <QStringList>
#include <memory>

namespace aq::test {

class ServerProcess {
public:
    explicit ServerProcess(QString binary);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Starts the server and waits until it serves; throws std::runtime_error
    /// with its output when it ends or stays silent instead.
    void start(const QStringList& args);
    bool running() const;
    quint16 port() const { return m_port; }
    qint64 pid() const;
    /// The line the server printed when it started serving.
    const QString& banner() const { return m_banner; }
    /// Everything the server wrote so far (stdout and stderr).
    QString output();
    /// The most resident memory the process has had (VmHWM), in bytes.
    qint64 peakRssBytes() const;
    /// SIGKILL, and waits for the end.
    void kill9();
    /// SIGTERM; true when the process ended within waitMs.
    bool terminate(int waitMs);

private:
    QString m_binary;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_banner;
    QString m_output;
};

} // namespace aq::test
