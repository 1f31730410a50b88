#pragma once
// The run dialogs over ticked ranges (books or sub-areas): the late-fee
// calculation and the sanitation month runs. The base holds the ticked list
// with its menu, the state of a run and the buttons: 确认 starts the heir's
// run (and closes once it has finished: it then reads "完成"), 取消 while a
// run goes on asks "确定要取消本次操作吗?" and stops it at the heir's next
// item, 确认 stays disabled until the stopped run has ended; Esc and closing
// the window ask as 取消 does.

#include "MainFrm/Common/DlgComFrm.h"

#include <QList>
#include <QString>

class QAction;
class QMenu;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TRangeRunDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRangeRunDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    bool Running = false;  ///< a run goes on
    bool Finished = false; ///< the run ended: 确认 reads "完成"
    bool Stop = false;     ///< 取消 asked the run to stop

    /// 确认: nothing while a run goes on (events are handled between items),
    /// closes after a run, else the heir's run.
    void BitBtn1Click();
    /// 取消: asks to stop a running batch, else closes.
    void BitBtn2Click();
    /// Ticks or unticks the range with the code.
    void tick(const QString& code, bool on);
    void tickAll(bool on);
    void invertTicks();
    void reject() override;

protected:
    struct Range {
        QString code, name;
    };
    /// The heir's run of 确认.
    virtual void startRun() = 0;
    /// Builds the ticked list (AreaBook, BookName) and its grid on `content`,
    /// with the menu 全选 / `invertText` (which inverts the ticks).
    DBGrid* buildRanges(const QString& setName, const QString& codeCaption, const QString& nameCaption, int nameWidth,
                        const QString& invertText);
    /// The ticked ranges in list order (an edit in progress is posted first).
    QList<Range> tickedRanges();
    /// A run starts: no stop pending, 确认 disabled.
    void beginRun();
    /// The run has ended: 确认 reads "完成" and closes.
    void endRun();
    /// The run was broken off by a lost connection: the dialog may be closed.
    void abandonRun();
    /// i of n in percent.
    static int percent(int i, int n);
    void closeEvent(QCloseEvent* event) override;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    ClientDataSet* m_ranges = nullptr;
    DBGrid* m_rangeGrid = nullptr;
    QMenu* m_rangeMenu = nullptr;
    QAction* m_tickAll = nullptr;
    QAction* m_invert = nullptr;
    bool m_inLoop = false;
};

} // namespace aq
