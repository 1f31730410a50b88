#pragma once
// The three month runs of the sanitation fees over ticked books or
// sub-areas, one dialog each: 初始化 (TCH_WSTotailDlgFrm: CH_IniWSDatas per
// meter with a standard), 批量审核 / 批量反审 (TCH_WSBatAuditDlgFrm:
// spCH_WSTotail per row the month's readings allow) and 清除 (TCH_WSClearDlgFrm:
// CH_WSTotailClear per range, after a question). A refused meter or row shows
// the server's text and the run goes on; Cancel asks and stops before the
// next item; after a run 确认 reads "完成" (RangeRunDlgFrm.h).

#include "MainFrm/charges/RangeRunDlgFrm.h"

#include <functional>

class QLabel;
class QProgressBar;
class QRadioButton;
class QSpinBox;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TCH_WSRunDlgFrm : public TRangeRunDlgFrm {
    Q_OBJECT
public:
    enum class Kind { Init, Audit, Clear };
    TCH_WSRunDlgFrm(Kind kind, TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* dxSpinEdit1 = nullptr; ///< year (2000-2099)
    QSpinBox* dxSpinEdit2 = nullptr; ///< month
    QRadioButton* rbBook = nullptr;  ///< "区册"
    QRadioButton* rbSubArea = nullptr; ///< "社区"
    ClientDataSet* cdsRange = nullptr; ///< the ranges, ticked in "Selected"
    DBGrid* dxDBGrid1 = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;

    /// "1" audit, "0" unaudit (the batch audit dialog).
    QString Mode = QStringLiteral("1");
    /// Meters or rows done, skipped (left as they were) and refused in the last run.
    int Done = 0, Skipped = 0, Refused = 0;
    /// Called before each meter or row after the window's events (tests press Cancel here).
    std::function<void(int range, int item)> onItem;

    void setPeriod(int year, int month);
    /// Reloads the ranges of the chosen kind (ticks are lost).
    void loadRanges();

protected:
    void startRun() override;

private:
    void run(const QList<Range>& ranges);
    bool callOne(const QString& proc, const QVariantList& args, int* answer = nullptr);
    Kind m_kind;
};

class TCH_WSTotailDlgFrm : public TCH_WSRunDlgFrm {
    Q_OBJECT
public:
    TCH_WSTotailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TCH_WSRunDlgFrm(Kind::Init, dm, messages, parent) {}
};

class TCH_WSBatAuditDlgFrm : public TCH_WSRunDlgFrm {
    Q_OBJECT
public:
    TCH_WSBatAuditDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TCH_WSRunDlgFrm(Kind::Audit, dm, messages, parent) {}
};

class TCH_WSClearDlgFrm : public TCH_WSRunDlgFrm {
    Q_OBJECT
public:
    TCH_WSClearDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TCH_WSRunDlgFrm(Kind::Clear, dm, messages, parent) {}
};

} // namespace aq
