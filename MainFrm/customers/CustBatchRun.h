#pragma once
// The pattern the recycle-bin, move and batch-edit dialogs share: a
// progress bar, a label with the item in work, "确认" that starts the run
// and reads "完成" once it has ended, and "取消" that stops a run between
// two items. Each item is one server call (one transaction); items done
// before a stop or a failure stay done, a failed item is not logged and the
// walk goes on.

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace aq {

class MessageSeam;
class TMainDM;

class TBatchRunDlg : public QDialog {
    Q_OBJECT
public:
    TBatchRunDlg(TMainDM& dm, MessageSeam& messages, const QString& caption, const QString& description,
                 QWidget* parent = nullptr);

    QLabel* yuTitle = nullptr;    ///< the description
    QLabel* Label13 = nullptr;    ///< "准备就绪......" / "正在删除:"
    QLabel* Label14 = nullptr;    ///< the item in work
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnOK = nullptr;     ///< "确认", then "完成"
    QPushButton* btnCancel = nullptr; ///< "取消"
    bool Stop = false;

    /// Runs after every item (tests stop a run here).
    std::function<void(int done)> afterItem;

    void btnOKClick();
    void btnCancelClick();
    bool finished() const;

protected:
    /// The heir's run, started by "确认" before it reads "完成".
    virtual void run() = 0;
    /// Walks `count` items: `label(i)` goes to Label14, `item(i)` runs one
    /// (false: it failed, already told). Answers the number of items run.
    int walk(int count, const std::function<QString(int)>& label, const std::function<bool(int)>& item);
    TMainDM& m_dm;
    MessageSeam& m_msg;
    QVBoxLayout* body = nullptr; ///< the heir's controls go here

private:
    bool m_running = false;
    bool m_closeWhenDone = false;
};

} // namespace aq
