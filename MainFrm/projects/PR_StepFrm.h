#pragma once
// The eight project step lists TPR_01Frm (用户申报) to TPR_08Frm (工程结算):
// one window class driven by a descriptor per step (its form key, table,
// codes, bands and columns, tab captions, texts and the conditions a row
// must meet to be submitted, returned or deleted). Each lists the step's
// records of the session's company for a day of the side tree or for the
// dates of the query row, on the tab of records not yet complete or
// complete, and passes ticked records on (submit) or back (return) through
// the server's node engine, one call per own-company row that meets the
// step's condition, with one log entry per call the server accepted.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <QStringList>
#include <functional>

class QDateEdit;
class QSpinBox;
class QTabBar;
class QToolButton;

namespace aq {

class TEditComDlg;
class TMDComFrm;

/// What distinguishes one step list from another.
struct ProjectStepDef {
    using Rule = bool (*)(bool isSubmit, bool isCompleted);
    using DialogFactory = std::function<TEditComDlg*(TMainDM&, MessageSeam&, QWidget*)>;
    /// A master-detail record dialog (the budget and the settlement).
    using MDDialogFactory = std::function<TMDComFrm*(TMainDM&, MessageSeam&, QWidget*)>;
    struct Band {
        QString caption;
        QStringList fields;
    };

    int number = 0;
    QString objectName;   ///< "PR_01Frm"
    QString caption;      ///< "用户申报"
    int functionCode = 0; ///< 6011..6018; commands are code × 1000 + 1..5
    QString table;        ///< the record table, also the date tree's
    QString formKey;      ///< "PR_01DlgFrm"
    QString listProcedure;
    QList<Band> bands;
    QStringList tabs;    ///< empty: no tabs (step 5)
    bool canPass = true; ///< submit and return exist (not step 5)
    bool showBack = true;
    QString backCaption;
    Rule submitRule = nullptr;
    Rule backRule = nullptr;
    Rule deleteRule = nullptr;
    QString submitPanel, submitRow, submitLog;
    QString backPanel, backRow, backLog;
    /// The record dialog; empty while the step has none.
    DialogFactory dialog;
    MDDialogFactory mdDialog;
    bool hasDialog() const { return bool(dialog) || bool(mdDialog); }

    /// The descriptor of step 1 to 8.
    static const ProjectStepDef& of(int step);
    /// Gives a step its record dialog (the step dialogs register theirs).
    static void setDialog(int step, DialogFactory factory);
    static void setMDDialog(int step, MDDialogFactory factory);
};

class TPR_StepFrm : public TTreeQueryFrm {
public:
    TPR_StepFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent = nullptr);

    const ProjectStepDef& def() const { return m_def; }

    QString FormKey;
    int QueryMode = 1; ///< 1 after the query button, 0 after a tree click
    QDateEdit* dxDateEdit1 = nullptr;
    QDateEdit* dxDateEdit2 = nullptr;
    QToolButton* btnQuery = nullptr;
    QSpinBox* dxSpinEdit1 = nullptr; ///< year
    QSpinBox* dxSpinEdit2 = nullptr; ///< month
    QToolButton* SpeedButton2 = nullptr;
    QTabBar* RzTabControl1 = nullptr;
    ClientDataSet* cdsStates = nullptr;
    ClientDataSet* cdsFlows = nullptr;

    void FormCreate() override;
    /// Rebuilds the date tree from the year and month boxes.
    void ActListExecute();
    void SpeedButton2Click() { ActListExecute(); }
    /// The list of the tree's current day (nothing for the month row).
    void dxDBTreeMasterClick();
    void actQueryExecute() override;
    void ActFastExecute();
    void RzTabControl1Change();
    void actRefreshExecute() override;
    void actAuditExecute() override;
    void actNAuditExecute() override;
    void actDelExecute() override;
    void actNewExecute() override;
    void actEditExecute() override;
    void dxDBGrid1DblClick() override;
    /// Enter in a search box: a message for an empty box, else the fast search.
    void searchKeyPressed(int box);
    int tabIndex() const;

private:
    enum class Batch { Submit, Back, Delete };
    void runBatch(Batch kind);
    void openList(const QString& procedure, const QVariantList& args);
    void repeatQuery();
    QString treeDate() const;
    /// Shows the step's record dialog; the saves it made.
    int showRecordDialog(const QString& mode, const QString& key);

    const ProjectStepDef& m_def;
};

template <int N> class TPR_StepFrmOf : public TPR_StepFrm {
public:
    TPR_StepFrmOf(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_StepFrm(dm, messages, N, parent) {}
};
using TPR_01Frm = TPR_StepFrmOf<1>;
using TPR_02Frm = TPR_StepFrmOf<2>;
using TPR_03Frm = TPR_StepFrmOf<3>;
using TPR_04Frm = TPR_StepFrmOf<4>;
using TPR_05Frm = TPR_StepFrmOf<5>;
using TPR_06Frm = TPR_StepFrmOf<6>;
using TPR_07Frm = TPR_StepFrmOf<7>;
using TPR_08Frm = TPR_StepFrmOf<8>;

} // namespace aq
