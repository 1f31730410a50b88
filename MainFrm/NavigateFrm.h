#pragma once
// TNavigateFrm: the navigation page, a child window showing Web/index.htm
// whose links run the main window's actions.

#include <QWidget>

class QTextBrowser;
class QUrl;

namespace aq {

class TMainFrm;

class TNavigateFrm : public QWidget {
    Q_OBJECT
public:
    explicit TNavigateFrm(TMainFrm& frame, QWidget* parent = nullptr);
    QTextBrowser* WebBrowser1 = nullptr;

    /// The action a link runs: the first anchor of the page's list that the
    /// address contains; empty when none.
    static QString actionForAddress(const QString& address);
    /// A link chosen on the page: runs its action, then follows it.
    void beforeNavigate(const QUrl& url);

protected:
    /// Closing the page only minimizes it: it lives as long as the program,
    /// and ActNavigate shows it again.
    void closeEvent(QCloseEvent* event) override;

private:
    TMainFrm& m_frame;
};

} // namespace aq
