#pragma once
// One file to or from a reader's handheld through the maker's link
// library, loaded at run time: librdrlink (Beltmoor) or libhclink
// (Norvale). The library's blocking part runs on a worker thread; a timer
// on the caller's thread polls the progress and the end, so the window stays
// live, and an overall time limit and cancel() end a transfer that hangs.
// finished() comes exactly once per started transfer.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <thread>

namespace aq::handheld {

/// Bytes of the buffer a link library's message text is copied into: the
/// longest text (51 bytes) and its terminator. hclink writes at most 50.
inline constexpr int kLinkMessageBufferSize = 52;

/// The maker box's entries.
enum class Maker { Beltmoor = 0, Norvale = 1 };

/// The rate box index as bits per second (0 9600 ... 4 115200, else 9600).
unsigned rateOfIndex(int index);

class HandheldLink : public QObject {
    Q_OBJECT
public:
    struct Transfer {
        Maker maker = Maker::Norvale;
        bool send = true;  ///< to the handheld; false: from it
        int portIndex = 1; ///< the port box: 0 USB, 1..4 COM1..COM4
        int rateIndex = 0; ///< the rate box
        QString pcPath;    ///< the PC file
        QString hcName;    ///< the name on the handheld
    };

    /// Where the libraries are (tests, installations elsewhere); by default
    /// beside the program, else on the library search path.
    static void setLibraryPaths(const QString& hclink, const QString& rdrlink);

    explicit HandheldLink(QObject* parent = nullptr);
    /// Stops a running transfer and waits for the library to give it up.
    ~HandheldLink() override;

    /// The overall limit of one transfer (default ten minutes).
    void setTimeLimit(int ms) { m_limitMs = ms; }

    /// Starts the transfer; false when it cannot start (no library, a port
    /// the maker has not), the reason in error().
    bool start(const Transfer& t);
    bool running() const { return m_running; }
    /// Asks the running transfer to stop; it ends failed.
    void cancel();
    QString error() const { return m_error; }

signals:
    void progress(int percent);
    /// @p ok the file moved whole; @p libraryText the library's own text of
    /// the failure where it gives one (hclink's start refused).
    void finished(bool ok, const QString& libraryText);

private:
    struct State;
    void poll();
    void end(bool ok, const QString& text);
    void join();

    std::shared_ptr<State> m_state;
    std::thread m_worker;
    QTimer m_timer;
    QElapsedTimer m_clock;
    Transfer m_transfer;
    bool m_running = false;
    bool m_startDone = false;
    int m_limitMs = 10 * 60 * 1000;
    qint64 m_stopAskedAt = -1;
    QString m_error;
};

} // namespace aq::handheld
