#pragma once
// The rights of one owner — an operator's special rights or a group's
// grants — as the operator and group editors edit them: the module tabs,
// the function tree of the chosen module with a tick (HasFun) per function,
// and the owner's grant rows, which stay in a local dataset until the editor
// is saved. Ticking a function appends a grant row, unticking deletes it; a
// tree loaded for another module shows the ticks of the pending rows, so a
// change made under one tab is still seen after coming back to it. For a
// group the grants can be saved to and loaded from a default-rights file.
// No widgets: the editors bind the datasets to their grids.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace aq {

class ClientDataSet;
class TMainDM;

class RightsTree : public QObject {
    Q_OBJECT
public:
    enum class Owner { Operator, Group };
    struct Module {
        int code = 0;
        QString name;
    };
    /// The module code before a tab has been chosen.
    static constexpr int kFirstModule = 10;

    RightsTree(TMainDM& dm, Owner owner, QObject* parent = nullptr);
    TMainDM& dm() const { return m_dm; }

    /// The rows of the procedure (owner field, FunCode, FunName, TopFunCode,
    /// Desc, IsFunction, HasFun): only HasFun can be edited.
    ClientDataSet* tree() const { return m_tree; }
    /// The owner's grant rows (sufUserCode/sufFunCode or sgfGroupCode/sgfFunCode).
    ClientDataSet* grants() const { return m_grants; }

    /// The modules: the top entries of the function list that can be
    /// granted, by code. Failures pass to the caller.
    static QList<Module> loadModules(TMainDM& dm);

    void setOwnerCode(const QString& code) { m_ownerCode = code.trimmed(); }
    const QString& ownerCode() const { return m_ownerCode; }

    /** Reads the owner's grant rows (none while the owner has no code); the
     *  pending changes are dropped. Failures pass to the caller. */
    void loadGrants();
    bool grantsLoaded() const;

    /** Loads the module's function tree for the owner, the module itself as
     *  its root (its code is what shows the module's menu), each row ticked
     *  when a pending grant row holds its code. Failures pass to the caller. */
    void loadTree(int module, const QString& moduleName);
    int module() const { return m_module; }

    /// Whether a pending grant row holds the code.
    bool granted(int code) const;
    /// The codes of the pending grant rows, by code.
    QList<int> grantedCodes() const;
    /// The same as the procedures take them: each code followed by ";".
    QString grantsText() const;

    /// Ticks or unticks a tree row (dataset row) and follows with the grant rows.
    void setHasFun(int row, bool value);
    /** "全选" (true) / "全不选" (false): every row that can be granted and
     *  differs takes the value. A failure cancels the tree's pending edit and
     *  ends the run without a message. */
    void setAll(bool value);

    /** Writes the grant rows as shown (pending changes included) to the
     *  client-dataset XML file, creating its folder. Throws on failure. */
    void saveDefaults(const QString& path) const;
    enum class LoadResult { Missing, Loaded };
    /** Sets the ticks of the current module's rows by the file: a code in the
     *  file is granted, any other row of the tree is not; other modules keep
     *  their grants. A damaged or foreign file throws and changes nothing. */
    LoadResult loadDefaults(const QString& path);

private:
    /// Brings the grant rows in line with a tree row's tick.
    void followRow(int row);
    QString ownerField() const;
    QString grantOwnerField() const;
    QString grantCodeField() const;

    TMainDM& m_dm;
    Owner m_owner;
    ClientDataSet* m_tree;
    ClientDataSet* m_grants;
    QString m_ownerCode;
    int m_module = kFirstModule;
    bool m_loading = false;
};

} // namespace aq
