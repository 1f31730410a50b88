#pragma once
// The field-work wizards: TCM_BatChangeDlgFrm ("批量换表") raises one meter
// change order per ticked meter (spCM_BatChange), TCM_BatRemoveDlgFrm
// ("欠费拆表") one removal order per ticked meter in arrears (spCM_BatRemove),
// TCM_DealTotailDlgFrm ("欠费催缴单") writes and prints the dunning notices
// of the ticked meters (CM_SetNotifyDetail). Page 0 chooses the reading books
// (and the batch change's reason), page 1 the meters, page 2 the worker and
// date and runs, page 3 shows the end (the dunning notices to print). A
// meter the server refuses is reported and the walk goes on.

#include "MainFrm/Common/WizardFrm.h"

#include <QStringList>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QDoubleSpinBox;
class QStackedWidget;

namespace aq {

class DBGrid;
struct DataPacket;

/// What the three wizards share.
class TFieldWorkWizard : public TWizardFrm {
    Q_OBJECT
public:
    /// Texts of one wizard, per page ([0]..[3]).
    struct Texts {
        QString titles[4];
        QString hints[4];
        QString noMeterTicked;
        QString noWorker;
        QString workerLabel;
        QString dateLabel;
        QString progress; ///< "正在批量生成表号:[%1]的换表信息.[%2] / [%3]"
    };
    TFieldWorkWizard(TMainDM& dm, MessageSeam& messages, const Texts& texts, QWidget* parent);

    ClientDataSet* V_RE_Range = nullptr; ///< the books, tick "Selected"
    ClientDataSet* V_Worker = nullptr;
    ClientDataSet* cdsDetail = nullptr;  ///< the candidates, tick "Selected"
    DBGrid* BookGrid = nullptr;
    DBGrid* dxDBGrid1 = nullptr;         ///< the candidates
    QWidget* CriteriaBox = nullptr;      ///< page 0, beside the books
    QComboBox* cbWorker = nullptr;
    QDateEdit* DateEdit1 = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblDone = nullptr;

    void FormShow() override;
    void actCancelExecute() override;
    void NextStep();
    void PriorStep();
    /// Ticks or unticks every row of the page's list.
    void SelectAll(bool on);
    void Invert();
    bool running() const { return m_running; }

protected:
    /// Checks of page 0's own criteria; false stops the step.
    virtual bool checkCriteria() { return true; }
    /// The candidates of one book (appended to the list; MeterNo once).
    virtual QList<DataPacket> candidatesOf(const QString& book) = 0;
    /// The server call for one ticked meter; false: refused (shown).
    virtual bool runMeter(const QString& meter) = 0;
    /// After the walk: page 3, or stay with a message (the dunning wizard).
    virtual void afterRun();
    /// What page 3's next does.
    virtual void finishStep();
    void setTexts(int page);
    /// The list's context menu: 全选 and the invert (`invertText`) of the
    /// page's list.
    void addTickMenu(DBGrid* grid, const QString& invertText);
    /// The list the page's select-all and invert work on.
    virtual ClientDataSet* pageList();

    const Texts m_texts;
    bool m_running = false;
    bool m_cancel = false;
    /// The arrears wizards close once a run the cancel action interrupted
    /// has ended; the batch change wizard asks and stops the run.
    bool m_cancelAsks = true;
    bool m_closeAfterRun = false;
    QString workerCode() const;
    QString dateText() const;

private:
    void search();
    void run();
};

class TCM_BatChangeDlgFrm : public TFieldWorkWizard {
    Q_OBJECT
public:
    TCM_BatChangeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The change reason the opener chose: 0 定期校表, 1 扩容换表, 2 故障检修.
    int ReasonIndex = 0;
    QComboBox* cbReason = nullptr;
    QStackedWidget* ReasonPages = nullptr;
    QSpinBox* seMonths = nullptr;   ///< "使用超过" months
    QSpinBox* seReadQty = nullptr;  ///< "行度>="
    QComboBox* cbCaliber = nullptr; ///< "口径", may stay empty
    QLineEdit* edCalibers = nullptr;
    QLineEdit* edStates = nullptr;
    ClientDataSet* CM_Caliber = nullptr;
    ClientDataSet* RE_States = nullptr;

    void FormShow() override;
    void ReasonChange(int index);

protected:
    bool checkCriteria() override;
    QList<DataPacket> candidatesOf(const QString& book) override;
    bool runMeter(const QString& meter) override;
};

/// The arrears criteria shared by the removal and dunning wizards.
class TArrearsWizard : public TFieldWorkWizard {
    Q_OBJECT
public:
    TArrearsWizard(TMainDM& dm, MessageSeam& messages, const Texts& texts, QWidget* parent);
    QSpinBox* seMonths = nullptr;       ///< "欠费超过" periods
    QDoubleSpinBox* seAmount = nullptr; ///< "欠费金额超过" yuan

protected:
    QList<DataPacket> candidatesOf(const QString& book) override;
};

class TCM_BatRemoveDlgFrm : public TArrearsWizard {
    Q_OBJECT
public:
    TCM_BatRemoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

protected:
    bool runMeter(const QString& meter) override;
};

class TCM_DealTotailDlgFrm : public TArrearsWizard {
    Q_OBJECT
public:
    TCM_DealTotailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    ClientDataSet* cdsDetail2 = nullptr; ///< the notices written, tick "Selected"
    ClientDataSet* V_Recorder = nullptr;  ///< readers, for the notices' RecorderName
    ClientDataSet* CH_WRKinds = nullptr;  ///< water-use kinds, for WRKind
    DBGrid* NoticeGrid = nullptr;

    /// Prints the notices with the window's default template (a list print
    /// takes the notice grid's columns).
    void actPrintExecute() override;

protected:
    bool runMeter(const QString& meter) override;
    void afterRun() override;
    void finishStep() override;
    ClientDataSet* pageList() override;
};

} // namespace aq
