#pragma once
// The grid's item model: the grid's columns over the dataset model
// (aq::DataSetModel), with three shapes:
//   - flat: one row per visible dataset row;
//   - grouped: a flat list of the rows on show: each group row, then, when
//     the group is expanded, its sub-groups or its data rows and, when group
//     footers are shown, its group footer row;
//   - tree: the dataset model's own tree by key and parent field (tree lists).
// It never copies rows: a data row is its dataset row number, a group is a
// range of dataset rows; only a grouped grid keeps a list, one number per
// row on show. Grouping and sorting live in the dataset: the grid
// sorts the dataset by the grouped columns first and the sorted columns
// after them, so the rows of a group are contiguous and a walk over the
// dataset meets the rows in the order the operator sees them.
//
// Summaries (footer and group footers) are computed on demand over row
// ranges and cached until the dataset changes.

#include "platform/dataset/DataSetModel.h"
#include "platform/grid/GridTypes.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <vector>

namespace aq {

class GridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class NodeKind { None, DataRow, GroupRow, GroupFooter };
    static constexpr int NodeKindRole = Qt::UserRole + 40;
    static constexpr int DatasetRowRole = Qt::UserRole + 41;
    static constexpr int GroupRole = Qt::UserRole + 42;
    static constexpr int ValueRole = DataSetModel::ValueRole;

    /// One group: the dataset rows first..last that share the values of the
    /// first level+1 grouped columns.
    struct Group {
        int level = 0;
        int first = 0;
        int last = -1;
        int parent = -1;     ///< -1: top level
        int firstChild = -1; ///< sub-groups are contiguous in groups()
        int childCount = 0;
        int row = 0;         ///< position among its siblings
        bool expanded = false;
    };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    /// Binds the dataset (not owned; may be null). The dataset model is created and owned here.
    void setDataSet(ClientDataSet* dataSet);
    ClientDataSet* dataSet() const { return m_ds; }
    DataSetModel* sourceModel() const { return m_source; }

    /// Lets the operator edit stored fields in place (the dataset model's switch).
    void setEditable(bool editable);

    /// Tree list: rows whose parentField equals another row's keyField are
    /// its children. Empty names: a flat list. Grouping is off in a tree.
    void setTree(const QString& keyField, const QString& parentField);
    bool isTree() const { return !m_treeKey.isEmpty(); }

    // --- Columns -------------------------------------------------------------
    int gridColumnCount() const { return int(m_columns.size()); }
    const GridColumn& gridColumn(int column) const { return m_columns.at(size_t(column)); }
    /// The content alignment in effect: the column's own, else by the field's
    /// type (numbers right, Booleans centred, the rest left).
    Qt::Alignment effectiveAlignment(int column) const;
    static Qt::Alignment defaultAlignment(FieldType type);
    /// Adds a column at the end; answers its index.
    int addColumn(const GridColumn& column);
    void removeColumn(int column);
    void clearColumns();
    /// Replaces a column's settings; sorting, grouping and summaries follow.
    void setGridColumn(int column, const GridColumn& settings);
    /// Replaces every column's settings at once (a layout read from a file):
    /// the dataset is sorted once. The list must hold one entry per column.
    void setGridColumns(const std::vector<GridColumn>& columns);
    int columnByName(const QString& name) const;
    int columnByField(const QString& fieldName) const;
    /// The caption shown: the column's own, else the field's display label.
    QString columnCaption(int column) const;
    /// The field type of a column (String when the field is unknown).
    FieldType columnType(int column) const;

    // --- Bands ---------------------------------------------------------------
    int bandCount() const { return int(m_bands.size()); }
    const GridBand& band(int index) const { return m_bands.at(size_t(index)); }
    int addBand(const GridBand& band);
    void setBand(int index, const GridBand& band);
    void clearBands();

    // --- Sorting and grouping ------------------------------------------------
    /// Sorts by the column; keepOthers false clears the other columns' sorting
    /// (grouped columns keep theirs, they only change direction).
    void sortByColumn(int column, ColumnSort order, bool keepOthers = false);
    void clearSorting();
    /// The column joins the grouping at `position` (-1: after the columns already grouped).
    void groupByColumn(int column, int position = -1);
    void ungroupColumn(int column);
    void clearGrouping();
    /// Grouped columns in grouping order.
    QList<int> groupedColumns() const;
    /// Sorted, not grouped columns in sorting order.
    QList<int> sortedColumns() const;
    void setGroupingEnabled(bool on) { m_groupingEnabled = on; }
    bool groupingEnabled() const { return m_groupingEnabled; }
    /// Grouping is on, the column allows it, is not grouped yet and its field can be compared.
    bool canGroupBy(int column) const;
    bool isGrouped() const { return !m_groupFields.isEmpty(); }

    // --- Groups --------------------------------------------------------------
    const std::vector<Group>& groups() const { return m_groups; }
    int topLevelGroupCount() const { return m_topCount; }
    /// The grouped column's value of the group (its first row's value).
    QVariant groupValue(int group) const;
    /// "标题 : 值" of the group row.
    QString groupRowText(int group) const;
    /// Expands or collapses one group: its rows appear under it or go.
    void setGroupExpanded(int group, bool expanded);
    bool isGroupExpanded(int group) const;
    /// Every group at once.
    void setAllGroupsExpanded(bool expanded);
    /// The innermost group holding a dataset row, -1 when not grouped.
    int groupOfRow(int datasetRow) const;

    void setShowGroupFooter(bool on);
    bool showGroupFooter() const { return m_showGroupFooter; }

    // --- Preview -------------------------------------------------------------
    void setPreviewField(const QString& fieldName) { m_previewField = fieldName; }
    const QString& previewField() const { return m_previewField; }
    QString previewText(int datasetRow) const;

    // --- Summaries -----------------------------------------------------------
    QVariant footerValue(int column) const;
    QString footerText(int column) const;
    QVariant groupSummaryValue(int group, int column) const;
    QString groupSummaryText(int group, int column) const;

    // --- Mapping -------------------------------------------------------------
    NodeKind nodeKind(const QModelIndex& index) const;
    int datasetRow(const QModelIndex& index) const;
    int groupOf(const QModelIndex& index) const;
    QModelIndex indexForDatasetRow(int datasetRow, int column = 0) const;
    QModelIndex indexForGroup(int group, int column = 0) const;
    QModelIndex indexForGroupFooter(int group, int column = 0) const;

    /// The text a data cell shows (check columns: the field's display format or "True"/"False").
    QString cellText(int datasetRow, int column) const;
    QVariant cellValue(int datasetRow, int column) const;
    /// Dataset rows visible through the filter (all rows a grid shows or exports).
    int datasetRowCount() const;

    // --- QAbstractItemModel --------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    /// Footer or group-footer values may have changed.
    void summariesChanged();
    /// After a reset of the rows: the view finds the current row again.
    void rowsRebuilt();
    /// Column or band settings changed (captions, visibility, widths, fonts...).
    void columnsChanged();
    /// The columns' sort or grouping changed.
    void sortChanged();

private:
    enum Tag : quint64 { TagData = 0, TagGroup = 1, TagFooter = 2 };
    static constexpr int kTagShift = 62;
    static quintptr makeId(Tag tag, int n) { return (quintptr(tag) << kTagShift) | quintptr(n); }
    static Tag tagOf(quintptr id) { return Tag(id >> kTagShift); }
    static int numberOf(quintptr id) { return int(id & ((quintptr(1) << kTagShift) - 1)); }

    void connectSource();
    void resolveColumns();
    void rebuildGroups();
    void applySort();
    /// The columns not grouped by lose their sorting, and the extra sort keys go.
    void dropSorting();
    /// The sorted columns' sort indexes made 0, 1, 2... in their present order.
    void renumberSorting();
    /// The columns and extra sort keys, to go back to when a sorting is refused.
    struct SortState {
        std::vector<GridColumn> columns;
        QList<ClientDataSet::SortKey> extraKeys;
    };
    SortState sortState() const { return {m_columns, m_extraSortKeys}; }
    /// applySort(); when the dataset refuses the sorting, the columns and
    /// extra keys go back to @p before, sortChanged() tells the views, and
    /// the error passes on.
    void applySortOrRestore(const SortState& before);
    void syncSortFromDataSet();
    void invalidateSummaries();
    int fieldOf(const QString& name) const;
    QString groupPath(int group) const;
    /// The rows on show of a grouped grid (ids), rebuilt from the groups and their expansion.
    void rebuildList();
    void appendVisible(int group, std::vector<quintptr>& out) const;
    void findPositions();
    QModelIndex sourceIndex(int datasetRow, int column) const;

    void onAboutToReset();
    void onReset();
    void onAboutToInsert(const QModelIndex& parent, int first, int last);
    void onInserted(const QModelIndex& parent, int first, int last);
    void onAboutToRemove(const QModelIndex& parent, int first, int last);
    void onRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QPointer<ClientDataSet> m_ds;
    DataSetModel* m_source = nullptr;
    std::vector<GridColumn> m_columns;
    std::vector<GridBand> m_bands;
    QString m_treeKey;
    QString m_treeParent;
    QString m_previewField;
    bool m_groupingEnabled = true;
    bool m_showGroupFooter = false;

    // Dataset sort keys that no column stands for (a window's own index):
    // kept behind the columns' keys.
    QList<ClientDataSet::SortKey> m_extraSortKeys;
    bool m_applyingSort = false;

    QList<int> m_groupFields; // dataset field per grouping level
    std::vector<Group> m_groups;
    int m_topCount = 0;
    int m_leafBegin = 0;      // leaf groups are m_groups[m_leafBegin..], in row order
    std::vector<quintptr> m_list; // grouped: the ids of the rows on show
    std::vector<int> m_groupRow;  // grouped: each group's row in m_list, -1 when not on show
    std::vector<int> m_footerRow; // grouped: each group footer's row, -1 when not on show
    int m_rows = 0;           // dataset rows in flat mode (as announced to the view)
    bool m_inReset = false;
    QSet<QString> m_expandedPaths; // value paths of the expanded groups

    // Cell flags depend on the column only (and on the dataset's read-only
    // switch, which changes without a signal): cached per column with that
    // switch, renewed when the rows or the columns are reset.
    struct FlagCache {
        bool valid = false;
        bool dataSetReadOnly = false;
        Qt::ItemFlags flags;
    };
    mutable std::vector<FlagCache> m_flagCache;
    bool m_editable = false;

    mutable QHash<int, QVariant> m_footerCache;
    mutable QHash<qint64, QVariant> m_groupCache;
};

} // namespace aq
