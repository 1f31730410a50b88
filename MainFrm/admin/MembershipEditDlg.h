#pragma once
// TMembershipEditDlg: what the operator editor and the group editor have in
// common. Both edit one record on a first page and, on two more pages, its
// memberships and its grants, kept locally until "确认" sends the record with
// its final lists to one server procedure. This class holds the pages, the
// two lists, the page change (caption, hint, lists read when first needed)
// and the steps of opening and saving both editors take alike.

#include "MainFrm/Common/EditComDlg.h"

#include <QVariantList>
#include <functional>
#include <initializer_list>
#include <utility>

class QTabWidget;

namespace aq {

class Memberships;
class RightsPage;
class RightsTree;

class TMembershipEditDlg : public TEditComDlg {
    Q_OBJECT
public:
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; ///< the record
    QWidget* TabSheet2 = nullptr; ///< the memberships
    QWidget* TabSheet3 = nullptr; ///< the grants
    RightsPage* rightsPage = nullptr;

    Memberships& memberships() { return *m_memberships; }
    RightsTree& rights() { return *m_rights; }

    /// A page was chosen: its caption and hint in the header, its lists loaded.
    void PageControl1Change(int index);

protected:
    /// An operator's editor (its groups, its special rights) or a group's
    /// (its members, its rights).
    enum class Owner { Operator, Group };

    TMembershipEditDlg(TMainDM& dm, MessageSeam& messages, Owner owner, QWidget* parent);

    /// PageControl1, filling the dialog's content.
    void createPageControl();
    /// A page of PageControl1 by its object name, not added yet.
    QWidget* newPage(const char* name);

    /// The header's hint for a page.
    virtual QString pageHint(int index) const = 0;

    /// "错误原因：" and the error's text.
    void showReason(const std::exception& error);

    /** Opens the record (TEditComDlg::FormShow). A failure is shown and the
     *  dialog closes. False: there is no record to show. Otherwise the
     *  fields get the labels the page gives them (for messages and the
     *  change log). */
    bool openRecord(std::initializer_list<std::pair<const char*, const char*>> labels);
    /// The lists' pages only for a record that exists; the first page is
    /// shown without changing the header's opening text. True when adding.
    bool showFirstPage();
    /// The lists of the record opened (the candidates too when asked);
    /// a failure is shown.
    void loadLists(const QString& code, const QString& name, bool withCandidates);

    /** The controls stored in the record before saving; an existing record
     *  whose lists could not be read is refused with the reason given (the
     *  procedure replaces both lists: never send them unread). */
    bool storeForSave(const QString& listsUnread);
    /** Checks the required fields, posts the record and sends it with its
     *  lists to the procedure (arguments read after posting). `afterCall`
     *  runs once the attempt is over, failed or not, before anything is
     *  shown (not when the connection was lost). A refusal is shown
     *  reconciled; a saved modification is logged. */
    bool saveThrough(const QString& procedure, const std::function<QVariantList()>& arguments,
                     const std::function<void()>& afterCall = {});

    Memberships* m_memberships;
    RightsTree* m_rights;
};

} // namespace aq
