#pragma once
// The rules of the report definition editor (TRP_ReportMngDlgFrm, "报表管理")
// without its window: a report of RP_Reports as the master and its
// parameters (RP_Params) as the detail, saved together in one transaction;
// the report-type list and the catalogue names the editor picks from.
//
// A report names a report procedure the server has registered
// (rptRunProcName); each parameter names an entry of the catalogue, which is
// also the name of its input in the runner, so it must be an identifier and
// unique within the report. A report's name is fixed once saved (the
// parameters are tied to it).

#include "MainFrm/Common/EditDialogLogic.h"

#include <QString>
#include <memory>

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

class ReportDefinitionLogic {
public:
    /// The rules over datasets of their own (opened by open()).
    ReportDefinitionLogic(TMainDM& dm, MessageSeam& messages);
    /// The rules over a window's datasets (TRP_ReportMngDlgFrm's master and
    /// lines, which the window opens and saves); the lists are the logic's.
    ReportDefinitionLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& master, ClientDataSet& detail);
    ~ReportDefinitionLogic();

    ClientDataSet& master() { return *m_master; }  ///< RP_Reports.card
    ClientDataSet& detail() { return *m_detail; }  ///< RP_Params.card, linked by rptName
    ClientDataSet& types() { return *m_types; }    ///< report types below the root (parentid <> 0)
    ClientDataSet& catalogue() { return *m_catalogue; } ///< the catalogue's names, titles and defaults

    /** Opens the editor: the types, the catalogue, and the report (Add: a
     *  new one of the type chosen in the report centre; Modify: the one of
     *  the RecNo).
     *  @return false when the report cannot be read or is gone */
    bool open(EditModeKind mode, qint64 recNo, int selectedTypeId);
    EditModeKind mode() const { return m_mode; }
    /// The report's name can be typed only while it is being added.
    bool nameEditable() const { return m_mode == EditModeKind::Add; }
    /// Re-reads the catalogue (the pick list does so each time it opens).
    void refreshCatalogue();
    /// Opens the report types and the catalogue, and takes the mode and the
    /// type a new report gets (a window's own opening).
    void openLists(EditModeKind mode, int selectedTypeId);
    /// A new report's first values: the type chosen in the report centre,
    /// no flags, function code 0.
    void initNewReport();

    /** A new parameter row at the end (next sequence number), taking the
     *  report's name. Without a name yet: " 报表名称不能为空，请先输入报表名称！ "
     *  (warning) and no row. */
    bool appendParameter();
    /// Picking a catalogue name for the current parameter copies its title and default.
    void pickParameter(const QString& catalogueName);

    /// What is wrong with the definition; empty when it can be saved.
    QString validate();
    /** Checks and saves the report with its parameters in one transaction;
     *  a refusal shows "错误原因：" and the reason, and the values stay. */
    bool save();
    /// Add mode's "保存并新增": a fresh report of the same type.
    void reopenForNext();

    /// A parameter name the runner can name its input by.
    static bool isIdentifier(const QString& name);

private:
    void appendReport();

    TMainDM& m_dm;
    MessageSeam& m_msg;
    std::unique_ptr<ClientDataSet> m_ownMaster;
    std::unique_ptr<ClientDataSet> m_ownDetail;
    ClientDataSet* m_master = nullptr;
    ClientDataSet* m_detail = nullptr;
    std::unique_ptr<ClientDataSet> m_types;
    std::unique_ptr<ClientDataSet> m_catalogue;
    EditModeKind m_mode = EditModeKind::Add;
    int m_typeId = 0;
};

} // namespace aq
