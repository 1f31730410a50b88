#pragma once
// TWizardFrm: the modal step-by-step dialog (batch work, month closing,
// handheld transfers, bank files): a title band, a picture on the left, a
// header line, up to four pages Step0 to Step3 without tabs, and the buttons
// "上一步", "下一步" and "取消". The base logs entering and leaving, reads
// the grid layouts of grids on its pages, prints the wizard's result list
// (dsDetail) and offers the template manager and the grid settings (F5).
// The steps are the heir's: it binds actNextStep and actPriorStep and moves
// RzPageControl1 between the pages. An action without a handler stays
// disabled until the heir binds one (bindAction).

#include "MainFrm/Common/FormSupport.h"

#include <QDialog>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

class TWizardFrm : public QDialog {
    Q_OBJECT
public:
    TWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TWizardFrm() override;

    TMainDM& dm() const { return m_dm; }
    MessageSeam& messages() const { return m_msg; }
    FormSupport& support() { return m_support; }
    int Tag() const { return property("Tag").toInt(); }

    QFrame* Panel1 = nullptr;       ///< the bottom row
    QFrame* Panel100 = nullptr;
    QPushButton* BitBtn1 = nullptr; ///< actPriorStep "上一步"
    QPushButton* BitBtn2 = nullptr; ///< actNextStep "下一步"
    QPushButton* BitBtn3 = nullptr; ///< actCancel "取消"
    QFrame* Panel11 = nullptr;
    QLabel* yuTitle = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* rpHeader = nullptr;     ///< the header line above the pages ("抄表机通讯")
    QTabWidget* RzPageControl1 = nullptr;
    QWidget* Step0 = nullptr;
    QWidget* Step1 = nullptr;
    QWidget* Step2 = nullptr;
    QWidget* Step3 = nullptr;
    QFrame* RzPanel2 = nullptr;
    QLabel* Image3 = nullptr;       ///< the side picture
    /// The wizard's result list (dsDetail's dataset): what printing prints.
    ClientDataSet* dsDetail = nullptr;
    QString GridFile;

    QAction* actNew = nullptr;
    QAction* actDel = nullptr;
    QAction* actEdit = nullptr;
    QAction* actSave = nullptr;
    QAction* actCancel = nullptr;
    QAction* actQuery = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPrint = nullptr;
    QAction* actAduit = nullptr;
    QAction* actNAduit = nullptr;
    QAction* actExport = nullptr;
    QAction* actQuit = nullptr;
    QAction* First = nullptr;
    QAction* Prior = nullptr;
    QAction* Next = nullptr;
    QAction* Last = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actFilter = nullptr;
    QAction* actSetGrid = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actHelp = nullptr;
    QAction* actNextStep = nullptr;
    QAction* actPriorStep = nullptr;
    QAction* actPrintManage = nullptr;

    /// Gives an action its handler and enables it.
    void bindAction(QAction* action, std::function<void()> handler);
    /// The page shown: 0 to 3.
    int step() const;
    void setStep(int step);

    virtual void FormCreate();
    virtual void FormShow();
    virtual void actCancelExecute();
    virtual void actPrintExecute();
    /// The template manager; run by its action its Tag is checked first.
    virtual void actPrintManageExecute(bool byAction = false);
    virtual void actSetGridExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    FormSupport m_support;

private:
    QAction* makeAction(const char* name, const QString& caption, const QKeySequence& key = {});
    QPushButton* makeButton(QAction* action, const char* name);

    bool m_created = false;
    bool m_shown = false;
};

} // namespace aq
