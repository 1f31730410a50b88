#pragma once
// The cashier's customer display on a serial port: a small command set of
// bytes, the text in GBK as the device expects.

#include <QByteArray>
#include <QSerialPort>
#include <QString>

namespace aq {

struct CommonVar;

class CustomerDisplay {
public:
    /// The design values (COM1, 1200 baud, 8 data bits, no parity, one stop
    /// bit, no flow control) until OpenScreen replaces port and framing.
    CustomerDisplay();

    /// "COMn" names /dev/ttyS(n-1); a path is used as it stands.
    static QString devicePath(const QString& port);
    /// The settings' codes turned into the port's framing.
    static qint32 baudRate(int setting);
    static QSerialPort::DataBits dataBits(int code);
    static QSerialPort::StopBits stopBits(int code);
    static QSerialPort::Parity parity(int code);
    /// Codes 0 hardware, 2 none, 3 custom, other software. The port has no
    /// "custom" mode; it runs without flow control.
    static QSerialPort::FlowControl flowControl(int code);

    /// The bytes ShowScreen sends for a name and an amount text.
    static QByteArray showBytes(const QString& name, const QString& amount);

    /// OpenScreen: closes, then opens the port from the [screen] values and
    /// sets ScrOpened. Answers false with the reason in error when it fails.
    bool open(CommonVar& vars, QString* error);
    /// ShowScreen: sends the bytes while the display is open.
    void show(const CommonVar& vars, const QString& name, const QString& amount);
    /// CloseScreen.
    void close(CommonVar& vars);
    bool isOpen() const { return m_port.isOpen(); }

private:
    QSerialPort m_port;
};

} // namespace aq
