#pragma once
// TPR_NodeDlgFrm (流程管理): one node of a flow: its flow, form, approval
// type, the states it sets on entering, while worked on, on completion and
// on return, whether one or all participants complete or return it, and its
// participants, picked with the operator picker and stored as codes and
// names, each joined with ";", always written together.

#include "MainFrm/Common/EditComDlg.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace aq {

class TPR_NodeDlgFrm : public TEditComDlg {
public:
    TPR_NodeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtNodeName = nullptr;
    QComboBox* cbFlow = nullptr;
    QComboBox* cbComeinState = nullptr;
    QComboBox* cbTaskingState = nullptr;
    QComboBox* cbCompleteState = nullptr;
    QComboBox* cbBackState = nullptr;
    QComboBox* cbNodeType = nullptr;
    QComboBox* cbAuditType = nullptr;
    QComboBox* rgCompleteTaskType = nullptr;
    QComboBox* rgBackTaskType = nullptr;
    QLineEdit* edtTaskUserLists = nullptr;
    QPushButton* btnUsers = nullptr;
    QLineEdit* edtNodeDesc = nullptr;
    QAction* ActAddUsers = nullptr;

    void FormCreate();
    void FormShow() override;
    void actPostExecute() override;
    /// 参与者>>: the picked operators replace the participants.
    void ActAddUsersExecute();
    /// Writes the participants (codes and names, same order) into the record.
    void setParticipants(const QStringList& codes, const QStringList& names);

private:
    bool m_created = false;
};

} // namespace aq
