#pragma once
// TCM_MoveWRDlgFrm ("批量移动/复制"): copies or moves the kinds a list shows
// to another company, one kind per server call, logging each one done. A
// kind the server refuses shows its message and the run goes on. Its Tag
// is the function code of the opening action.

#include "MainFrm/Common/DlgComFrm.h"

#include <QList>
#include <utility>

class QComboBox;
class QLabel;
class QProgressBar;

namespace aq {

class MessageSeam;
class TMainDM;

class TCM_MoveWRDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TCM_MoveWRDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString MoveMode; ///< "0" copy, "1" move
    QString KindType; ///< "PR" sewage kinds, empty water-use kinds

    QLabel* lblSource = nullptr;   ///< 源公司名称
    QComboBox* cbTarget = nullptr; ///< 目标公司名称 (the company code stored)
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblProgress = nullptr;

    void setSource(const QString& companyName);
    /// The kinds to process, first to last: (the kind's company, its code).
    void setKinds(const QList<std::pair<QString, QString>>& kinds) { m_kinds = kinds; }
    /// 确认: processes every kind, then the button reads "完成"; "完成" closes with OK.
    void BitBtn1Click();
    /// Kinds done in the last run.
    int doneCount() const { return m_done; }

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    QList<std::pair<QString, QString>> m_kinds;
    bool m_finished = false;
    bool m_running = false;
    int m_done = 0;
};

} // namespace aq
