#pragma once
// The attachments of a project (PR_Appendixs) as the project dialogs show
// them: a grid with its commands 增加附件 (6003002), 查看附件 (6003001),
// 修改附件 (6003003) and 删除附件 (6003004). The panel lists the
// attachments of one project; its dialog decides when each command may run
// (a saved application, a record being edited) through `allowed`.
//
//   panel = new AppendixPanel(dm, msg, *cdsMaster, *this, content);
//   panel->allowed = [this](AppendixPanel::Command c) { return ...; };
//   panel->open(projectsNo);

#include <QGroupBox>
#include <functional>

class QAction;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class AppendixPanel : public QGroupBox {
public:
    enum class Command { Add, View, Edit, Delete };

    /** @param[in] list the dataset the grid shows (opened on PR.appendixList)
     *  @param[in] dialog the dialog the commands belong to (its rights
     *             enable them) and the attachment dialog's parent */
    AppendixPanel(TMainDM& dm, MessageSeam& messages, ClientDataSet& list, QWidget& dialog,
                  QWidget* parent = nullptr);

    DBGrid* grid = nullptr;
    QAction* actNewA = nullptr;  ///< 增加附件 6003002
    QAction* ActView = nullptr;  ///< 查看附件 6003001
    QAction* ActEditA = nullptr; ///< 修改附件 6003003
    QAction* actDelA = nullptr;  ///< 删除附件 6003004
    /// Whether a command may run now; unset: always.
    std::function<bool(Command)> allowed;

    /// Lists the attachments of the project (none for an empty number).
    void open(const QString& projectsNo);
    const QString& projectsNo() const { return m_projectsNo; }
    /// Shows only the commands given (the others are hidden and never run).
    void offer(std::initializer_list<Command> commands);

    void add();
    void view();
    void edit();
    void remove();

private:
    bool may(Command c) const;
    TMainDM& m_dm;
    MessageSeam& m_msg;
    ClientDataSet& m_list;
    QWidget& m_dialog;
    QString m_projectsNo;
};

} // namespace aq
