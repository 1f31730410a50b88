#pragma once
// What the customer-file windows share: lookup lists from the operator's
// cache files, drop-downs of codes, the area-and-book tree from the server
// and its cache file, the system parameters they read, and the record
// dialog of a code table (code, name, description and an owner drop-down).

#include "MainFrm/Common/EditComDlg.h"

#include <QString>
#include <QVariant>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace aq {

class ClientDataSet;
class DBGrid;
class TMainDM;
class TTreeQueryFrm;

namespace custfiles {

/// Loads a cache file of the session's operator into the dataset; a missing
/// or damaged file leaves it closed and answers false.
bool loadCacheFile(TMainDM& dm, ClientDataSet& ds, const QString& fileName);
/// The company's cache file name, e.g. cacheName("RE_Cycle_", "00") "RE_Cycle_00.Dat".
QString cacheName(const char* prefix, const QString& company);
/// Fills a drop-down with a blank entry and one entry per shown row of the
/// dataset: its text the list fields (';'-separated) joined by a blank, its
/// data the key; a bound drop-down stores the key.
void fillCodes(QComboBox* box, const ClientDataSet& ds, const QString& keyField, const QString& listFields);
/// The area-and-book tree of the session's company in the mode (SY_AreaTree).
void openAreaTree(TMainDM& dm, ClientDataSet& tree, int mode);
/// The side tree of areas and books of a tree list: the group's caption,
/// the names column, the tree's key and parent fields; `clicked` runs on a
/// click in the tree.
void setUpAreaTree(TTreeQueryFrm& list, const QString& caption, std::function<void()> clicked);
/// Opens that tree in the mode (openAreaTree) and expands it; a refusal is
/// shown ("错误原因：" and the reason) and answers false, a lost connection
/// passes on.
bool showAreaTree(TMainDM& dm, MessageSeam& messages, TTreeQueryFrm& list, int mode);
/// The current node of an area-and-book tree: its kind (`AreaOrBook`; -1
/// while the tree is closed or empty) and its code (`AreaBookCode`).
int areaNodeKind(ClientDataSet& tree);
QString areaNodeCode(ClientDataSet& tree);
/// Makes the first node of the kind and code the current one; false when
/// there is none.
bool selectAreaNode(ClientDataSet& tree, int kind, const QString& code);
/// Rewrites the operator's area-and-book tree file (mode 3) after areas or
/// books changed, so the pickers show them. Errors pass on.
void rewriteAreaBookFile(TMainDM& dm);
/// An integer or Boolean of SY_Params (0 while it is not open).
int param(TMainDM& dm, const char* field);
QString paramText(TMainDM& dm, const char* field);
/// The checks before a fast search from search box n (1-based) of a customer
/// list: an empty box asks for its value (emptyTexts[n - 1]) and a customer
/// number (box 1) shorter than CustIDLen is refused; the box gets the focus.
/// True when the search may run.
bool searchBoxReady(TMainDM& dm, MessageSeam& messages, const QList<QLineEdit*>& boxes, int n,
                    const QStringList& emptyTexts);

/// The record dialog of a code table: rows of labelled edits and an optional
/// owner drop-down (company or area). In add mode the focus goes to the code
/// box and each new record (also after "保存并新增") gets the heir's
/// defaults; otherwise the code box is disabled.
class TCodeDlg : public TEditComDlg {
    Q_OBJECT
public:
    TCodeDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* addEdit(const QString& field, const QString& label, int maxLength = 0);
    QComboBox* addCodes(const QString& field, const QString& label);
    void setFooter(const QString& text);

    QLineEdit* codeEdit = nullptr;
    QFormLayout* form = nullptr;
    QLabel* footer = nullptr;

    void FormShow() override;
    void actPostExecute() override;

protected:
    /// The values of a new record (the code first).
    virtual void newRecord() {}
    /// Code and owner boxes in the mode: heirs lock more.
    virtual void lockForEdit();
    bool isNew() const;
};

/// The multi-select dialog over a caller's list with a tick field: a click
/// on a tick sets and posts it, "全选" ticks or unticks every row, and OK
/// collects the ticked rows' names, each followed by ";", leaving the list
/// filtered to them; nothing ticked shows the notice and keeps the dialog.
class TTickListDlg : public TDlgComFrm {
    Q_OBJECT
public:
    TTickListDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The list (the caller's; not owned), its tick and name fields.
    void setList(ClientDataSet* list, const QString& tickField, const QString& nameField);
    void tick(int row, bool on);
    void selectAll(bool on);
    /// OK: true (and the dialog accepted) when something was ticked.
    bool collect();

    QGroupBox* GroupBox1 = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; ///< "全选"

protected:
    QString& result() { return m_result; }
    QString m_notice;

private:
    MessageSeam& m_msg;
    ClientDataSet* m_list = nullptr;
    QString m_tick, m_name, m_result;
};

} // namespace custfiles
} // namespace aq
