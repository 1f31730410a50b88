/*
 * Runs a server binary as a child process through blocking QProcess waits, so no event loop is
 * needed. start() launches it and reads the port from its serving line. Whatever the child prints
 * gathers in m_output, which output() tops up and which both ways of ending the process drain once
 * more. A later start() clears that text and the port.
 */
#include "tests/support/ServerProcess.h"

#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <stdexcept>

namespace aq::test {

ServerProcess::ServerProcess(QString binary) : m_binary(std::move(binary)) { ensureCoreApplication(); }

ServerProcess::~ServerProcess() {
    if (running())
        kill9();
}

void ServerProcess::start(const QStringList& args) {
    m_output.clear();
    m_banner.clear();
    m_port = 0;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(m_binary, args);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error(("cannot start " + m_binary + ": " + m_process->errorString()).toStdString());
    static const QRegularExpression serving(QStringLiteral("serving .* port (\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        // Short waits let the loop notice an early exit soon. The match runs on all text so far,
        // since the serving line may arrive in pieces.
        m_process->waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process->readAll());
        const auto m = serving.match(m_output);
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            m_banner = m.captured(0);
            return;
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    // After the 30 s limit the child may still be running; the destructor then kills it.
    throw std::runtime_error(("aquabill-server did not start serving: " + m_output).toStdString());
}

bool ServerProcess::running() const { return m_process && m_process->state() != QProcess::NotRunning; }

qint64 ServerProcess::pid() const { return m_process ? m_process->processId() : 0; }

QString ServerProcess::output() {
    if (m_process)
        m_output += QString::fromUtf8(m_process->readAll());
    return m_output;
}

qint64 ServerProcess::peakRssBytes() const {
    // With no live process pid() is 0, the file does not open and the answer is -1.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

void ServerProcess::kill9() {
    if (!running())
        return;
    ::kill(pid_t(pid()), SIGKILL);
    m_process->waitForFinished(10000);
    output();
}

bool ServerProcess::terminate(int waitMs) {
    if (!running())
        return true;
    ::kill(pid_t(pid()), SIGTERM);
    const bool ended = m_process->waitForFinished(waitMs);
    output();
    // Death by a signal counts as CrashExit, yet the result stays true; only this added text tells
    // the caller.
    if (ended && m_process->exitStatus() == QProcess::CrashExit)
        m_output += QStringLiteral("\n(the server crashed)\n");
    return ended;
}

} // namespace aq::test
