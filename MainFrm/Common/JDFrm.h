#pragma once
// TJDFrm: the please-wait panel windows show around a long operation: a
// small borderless window above the others with a message ("正在处理数据，
// 请稍候......" unless the caller writes its own) and, for long loops, a
// progress bar from 0 to 100 percent.
//
// Callers use PleaseWait, which shows the panel and releases it when the
// operation ends, also when it fails:
//
//     PleaseWait wait(this, QStringLiteral(" 正在查询数据, 请稍等..."));
//     for (...) { ...; wait.setPercent(done * 100 / total); }

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace aq {

class TJDFrm : public QFrame {
    Q_OBJECT
public:
    explicit TJDFrm(QWidget* owner = nullptr);

    /// The default message.
    static QString defaultText();

    QFrame* Panel1 = nullptr;
    QLabel* Caption = nullptr; ///< Panel1's caption: the message
    QLabel* Image1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

/// Shows a please-wait panel for the lifetime of the object.
class PleaseWait {
public:
    /** @param[in] owner the calling window (may be null)
     *  @param[in] text  the message; empty keeps the default one */
    explicit PleaseWait(QWidget* owner, const QString& text = QString());
    ~PleaseWait();
    PleaseWait(const PleaseWait&) = delete;
    PleaseWait& operator=(const PleaseWait&) = delete;

    /// Shows the progress bar at this percent (0 to 100) and repaints.
    void setPercent(int percent);
    TJDFrm* panel() const { return m_panel; }
    /// The panel of the operation running now, null when none is shown.
    static TJDFrm* current();

private:
    QPointer<TJDFrm> m_panel;
    QPointer<TJDFrm> m_previous;
};

} // namespace aq
