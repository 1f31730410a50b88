#pragma once
// What the link test (CComTestDlg) does, without widgets: opens the port,
// sends a typed byte value 100 times, and every 50 ms takes one received
// byte into the received text (as a character, or "[hex]"). With a
// new-generation handheld the library moves no raw bytes, so nothing comes.

#include <QObject>
#include <QString>
#include <QTimer>

namespace hb {

class HclinkApi;

class ComTest : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 50;
    static constexpr int kSendCount = 100;
    /// The received text keeps this many characters before each new byte.
    static constexpr int kKeptChars = 2047;

    /// Opens the port (ComInit) as the window is built.
    ComTest(const HclinkApi& api, quint16 port, quint32 rate, QObject* parent = nullptr);
    ~ComTest() override;

    /// The window is shown: the poll starts.
    void start();
    /// Send (or Enter in the value field): the text read as a decimal number
    /// (up to 200 characters, leading digits), its low byte sent 100 times.
    void send(const QString& valueText);
    /// One poll: one received byte, when there is one.
    void poll();
    void setHex(bool on) { m_hex = on; }
    bool hex() const { return m_hex; }
    /// Cancel: the poll stops and the port is released.
    void close();

    QString received() const { return m_received; }
    bool polling() const { return m_timer.isActive(); }

    /// The byte a value text stands for.
    static quint8 valueByte(const QString& text);

signals:
    void receivedChanged(const QString& text);

private:
    const HclinkApi& m_api;
    QTimer m_timer;
    QString m_received;
    bool m_hex = false;
    bool m_open = false;
};

} // namespace hb
