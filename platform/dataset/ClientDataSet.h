#pragma once
// The client dataset: rows fetched through a provider connection, kept in
// memory with typed fields, a cursor, an edit buffer and a change log that
// is written back through the provider as one delta. Filters, sorting,
// locate, aggregates, fetching in packets, master/detail links and files
// (XML data packets and the binary cache form) are part of it.
//
// Ownership and threads: a dataset is a QObject of the GUI thread; nothing
// here may be called from another thread. Lookup datasets and detail
// datasets are not owned; they must outlive the links to them.
//
// Errors: misuse and bad values throw aq::DataSetError; aq::ServerError and
// aq::ConnectionLost from the connection pass through unchanged and leave the
// dataset as it was before the call.

#include "platform/common/ProviderConnection.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FilterExpression.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace aq {

class ClientDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    struct SortKey {
        QString field;
        bool descending = false;
        bool caseInsensitive = false;
    };

    enum LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    enum class Aggregate { Sum, Count, Min, Max, Avg };

    /// What to do with a row the server refused (see setReconcileHandler).
    enum class ReconcileAction {
        Skip,    ///< keep the change in the log; report it in the error count
        Abort,   ///< as Skip, and do not ask about the remaining errors
        Cancel,  ///< drop this row's change: the row returns to its fetched values
        Correct, ///< keep the change with the values the handler wrote into `newValues`
    };
    struct ReconcileInfo {
        ClientDataSet* dataSet = nullptr; ///< the master or the detail the row belongs to
        RowState state = RowState::Unchanged;
        Row oldValues;                    ///< data fields, in dataset field order of the delta
        QString message;                  ///< the database's text
    };
    using ReconcileHandler = std::function<ReconcileAction(const ReconcileInfo& info, Row& newValues)>;

    /// Identifies a row for gotoBookmark; stays valid until the row is removed.
    using Bookmark = quint64;

    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // --- Field definitions -------------------------------------------------
    // Fields defined before open are the dataset's persistent fields: open
    // matches them by name (case-insensitively) to the packet's columns and
    // keeps their labels, formats and flags; packet columns without a
    // definition are added after them. A persistent data field missing from
    // the packet fails the open.

    /// Adds a field definition. Only while inactive.
    void addField(const FieldInfo& info);
    /// Shorthand for a persistent data field.
    void addField(const QString& name, FieldType type, int size = 0, const QString& label = QString(),
                  bool required = false);
    /// A stored per-row field that never reaches the server (the tick field "Selected").
    void addInternalCalcField(const QString& name, FieldType type, const QString& label = QString());
    void addCalculatedField(const QString& name, FieldType type, CalcFunction calc, const QString& label = QString());
    /// A field whose value is `resultField` of the row of `lookup` whose
    /// `lookupKeyFields` equal this row's `keyFields` (several names separated by ';').
    void addLookupField(const QString& name, FieldType type, const QString& keyFields, ClientDataSet* lookup,
                        const QString& lookupKeyFields, const QString& resultField, const QString& label = QString());
    /// Drops all field definitions. Only while inactive.
    void clearFields();

    int fieldCount() const { return int(m_fields.size()); }
    /// Index of the named field (case-insensitive), -1 when there is none.
    int fieldIndex(const QString& name) const;
    /// Throws DataSetError (FieldNotFound) for an unknown name.
    Field fieldByName(const QString& name);
    Field field(int index);
    const FieldInfo& fieldInfo(int index) const { return m_fields.at(size_t(index)); }
    /// Label, visibility, format and flags may be changed at any time.
    void setDisplayLabel(const QString& field, const QString& label);
    void setDisplayFormat(const QString& field, const QString& format);
    void setFieldVisible(const QString& field, bool visible);
    void setFieldRequired(const QString& field, bool required);
    void setFieldReadOnly(const QString& field, bool readOnly);

    // --- Opening -----------------------------------------------------------
    void setConnection(ProviderConnection* connection) { m_connection = connection; }
    ProviderConnection* connection() const { return m_connection; }
    /// The declared select the dataset opens (see platform/catalog); its
    /// writes are where applyUpdates sends the change log.
    void setStatement(const QString& name) { m_statement = name; }
    const QString& statement() const { return m_statement; }
    /// Values of the statement's parameters.
    void setParams(const QVariantMap& params) { m_params = params; }
    void setParam(const QString& name, const QVariantMap::mapped_type& value) { m_params.insert(name, value); }
    const QVariantMap& params() const { return m_params; }
    /// A condition and an order the server applies to the statement's rows
    /// (a find, a key, a quick search); empty: every row in the declared order.
    void setQuery(const RowQuery& query) { m_query = query; }
    void setWhere(const Condition& where) { m_query.where = where; }
    const RowQuery& query() const { return m_query; }
    /// Rows per packet; -1 (the default) fetches everything at open.
    void setPacketRecords(int n) { m_packetRecords = n; }
    int packetRecords() const { return m_packetRecords; }
    /// When on (the default), moving past the last fetched row, last() and
    /// locate() fetch the remaining packets; the list windows turn it off and
    /// fetch the next packet on request (getNextPacket).
    void setFetchOnDemand(bool on) { m_fetchOnDemand = on; }
    /// The table the delta writes to; empty: the first table the statement writes.
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    QString updateTable() const;
    /// A read-only dataset refuses edit, insert and delete.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    /// Runs the statement. Throws DataSetError when no connection or
    /// statement is set; server errors pass through with the dataset left
    /// closed.
    void open();
    /// Opens empty with the persistent data fields as its columns: a dataset
    /// without a provider that its window fills itself.
    void createDataSet();
    /// Opens on a packet already at hand (no connection needed).
    void openFromPacket(const DataPacket& packet);
    /// Closes, dropping rows and pending changes, and the server cursor.
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    /// Fetches the next packet of packetRecords rows; false when none was waiting.
    bool getNextPacket();
    /// Fetches every row still waiting on the server.
    void fetchAll();
    bool hasMorePackets() const { return m_serverCursor != 0; }

    /// Re-runs the command and reloads, staying on the same row when it is
    /// still there. Refused while changes are pending.
    void refresh();

    // --- Cursor ------------------------------------------------------------
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_view.empty(); }
    /// Rows visible through the filter and the master link.
    int recordCount() const { return int(m_view.size()); }
    /// 1-based position of the current row, 0 when there is none.
    int recNo() const { return m_pos + 1; }
    void setRecNo(int recNo);
    Bookmark bookmark() const;
    /// False (and the cursor unchanged) when the row is gone or filtered out.
    bool gotoBookmark(Bookmark bookmark);
    bool bookmarkValid(Bookmark bookmark) const;

    // --- Editing -----------------------------------------------------------
    /// Puts the current row into the edit buffer; on an empty dataset, inserts.
    void edit();
    /// A new row before the current one.
    void insert();
    /// A new row at the end.
    void append();
    /// Checks required fields (DataSetError naming the field's label) and
    /// stores the edit buffer; the row joins the change log.
    void post();
    /// Drops the edit buffer; a row being inserted disappears.
    void cancel();
    /// Deletes the current row (the Delete of the windows).
    void remove();
    /// Posts when editing (the implicit post of navigation).
    void checkBrowseMode();
    /// True while the edit buffer differs from the row.
    bool isModified() const { return m_bufferModified; }

    // --- Change log --------------------------------------------------------
    /// Rows with pending changes, details included.
    int changeCount() const;
    RowState rowState() const;
    /// The pending changes as one delta (details nested).
    Delta delta() const;
    /// Sends the change log through the provider (see ProviderConnection::applyUpdates
    /// for maxErrors). Accepted rows leave the log; refused rows stay and are
    /// handed to the reconcile handler. Returns the number of refused rows.
    int applyUpdates(int maxErrors);
    void setReconcileHandler(ReconcileHandler handler) { m_reconcile = std::move(handler); }
    /// Drops every pending change (details included).
    void cancelUpdates();
    /// Drops the pending change of the current row.
    void revertRecord();
    /// Accepts every pending change locally, as if applied.
    void mergeChangeLog();

    // --- Master / detail ---------------------------------------------------
    /// Links `detail` to this dataset: the detail shows the rows whose
    /// `detailFields` equal this dataset's current `masterFields`; new detail
    /// rows take those values; deleting a master row deletes its details; the
    /// detail's changes travel in this dataset's delta and are applied with it
    /// in one transaction.
    void addDetail(ClientDataSet* detail, const QString& masterFields, const QString& detailFields);
    ClientDataSet* master() const { return m_master; }
    const std::vector<ClientDataSet*>& details() const { return m_details; }

    // --- Filter, sort, locate, aggregates ------------------------------------
    /// Throws DataSetError (Filter) for malformed text, leaving the old filter.
    void setFilter(const QString& text);
    const QString& filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);
    /// "A;B" ascending, "A DESC;B" per field; empty: fetch order.
    void setIndexFieldNames(const QString& names);
    void setSort(const QList<SortKey>& keys);
    const QList<SortKey>& sort() const { return m_sort; }
    /// Moves to the first visible row whose fields (';'-separated) equal
    /// `values`; false and no move when none does.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});
    /// The result field of the first row matching, without moving; null when none.
    QVariant lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) const;
    /// Sum, count (non-null values), min, max, avg over the visible rows.
    /// Decimal fields give exact Decimal sums and averages; integers sum to qlonglong.
    QVariant aggregate(Aggregate kind, const QString& field) const;
    /// Sum of an integer or Decimal data field over the visible rows
    /// first..last (a Decimal in its units of 0.0001) and how many of them are
    /// not null, read from the stored rows without a QVariant per value (the
    /// grid's footers over every row). False, and nothing summed, for a field
    /// of another type or kind, or when the sum leaves 64 bits.
    bool sumRange(int field, int first, int last, qint64& sum, qint64& count) const;

    // --- Views -------------------------------------------------------------
    /// While the counter is above zero no change notifications are sent; the
    /// last enableControls sends one reset when anything changed meanwhile.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }
    /// Value of field `field` in visible row `row` (0-based), the edit buffer for the row being edited.
    QVariant valueAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;
    /// Writes one value into a row as a one-field edit and post (the grid's edit).
    void setValueAt(int row, int field, const QVariant& value);
    int currentRow() const { return m_pos; }

    // --- Files -------------------------------------------------------------
    enum class FileFormat { Xml, Binary };
    /// The rows (change log kept) and field definitions as a file, written
    /// through QSaveFile. Throws DataSetError (File).
    void saveToFile(const QString& path, FileFormat format) const;
    /// Replaces the dataset's rows and fields with the file's. A damaged,
    /// truncated or foreign file throws DataSetError (File) and leaves the
    /// dataset exactly as it was.
    void loadFromFile(const QString& path);
    QByteArray saveToBytes(FileFormat format) const;
    void loadFromBytes(const QByteArray& bytes);

    // --- Internal use by Field and RecordRef --------------------------------
    QVariant currentValue(int field) const;
    QVariant currentOldValue(int field) const;
    void setCurrentValue(int field, const QVariant& value);
    QVariant rowValue(const Row& row, int field) const;

signals:
    void aboutToReset();
    void resetDone();
    void aboutToInsertRows(int first, int last);
    void rowsInserted(int first, int last);
    void aboutToRemoveRows(int first, int last);
    void rowsRemoved(int first, int last);
    /// A visible row's values changed (or its edit buffer did).
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(aq::ClientDataSet::State state);

private:
    struct Record;
    struct Store;
    struct Loaded;
    friend struct LoadedAccess;
    friend class RecordRef;

    Record* currentRecord() const;
    /// A stored record's value of `field` (calculated and lookup fields computed from it).
    QVariant recordValue(const Record* r, int field) const;
    /// As recordValue, but the edit buffer for the record being edited.
    QVariant displayedValue(const Record* r, int field) const;
    QVariant slotValue(const Record* r, int slot) const;
    /// Every stored slot of a record, decoded.
    Row recordRow(const Record* r) const;
    /// The data slots of a record, decoded.
    Row dataRow(const Record* r) const;
    /// The record's own Row, made from its packed values on first need.
    Row& ownRow(Record* r) const;
    void sortView(std::vector<Record*>& view) const;
    void setState(State s);
    void requireActive(const char* what) const;
    void requireBrowse(const char* what);
    void installPacket(Loaded&& loaded);
    Loaded buildLoaded(const QList<FieldDef>& defs) const;
    void prepareView(const std::vector<FieldInfo>& fields, FilterExpression& filter, QList<int>& sortFields) const;
    static Record* makeRecord(Store& store, Row&& dataValues, int slotCount);
    void appendPacketRows(QList<Row>&& rows);
    void addPendingRecord(bool atEnd);
    void notifyAboutReset();
    void notifyResetDone();
    void rebuildView(bool keepCurrent);
    bool passes(const Record* r) const;
    bool inMasterRange(const Record* r) const;
    int sortedPosition(const Record* r, int excludePos) const;
    /// The decoded values of the sort fields, and their order.
    QVariantList sortKeys(const Record* r) const;
    bool keyLess(const QVariant* a, const QVariant* b) const;
    void moveTo(int pos, bool bof, bool eof);
    void afterScroll();
    void refreshDetails();
    void resolveLink();
    void fillLinkFields(Row& values) const;
    void removeDetailRowsOf(const Record* master);
    Row dataSlots(const Row& values) const;
    void collectDelta(Delta& d, std::vector<std::pair<ClientDataSet*, std::vector<Record*>>>& map) const;
    /// Both answer true when the record is to be erased (a merged delete, a reverted insert).
    bool mergeRecord(Record* r);
    bool revertRecordData(Record* r);
    void eraseRecord(Record* r);
    void eraseRecords(const std::set<Record*>& records);
    void checkRequired(const Row& values) const;
    QList<int> fieldList(const QString& names) const;
    int findRow(const QList<int>& fields, const QVariantList& values, LocateOptions options, int from) const;
    void doFetch(int count);

    void notifyAboutInsert(int first, int last);
    void notifyInserted(int first, int last);
    void notifyAboutRemove(int first, int last);
    void notifyRemoved(int first, int last);
    void notifyRowChanged(int row);
    void notifyCurrent();
    bool signalNow();

    std::vector<FieldInfo> m_persistent; // definitions made before open
    std::vector<FieldInfo> m_fields;     // in effect while open
    int m_slotCount = 0;
    int m_dataCount = 0;                 // slots 0..m_dataCount-1 are the packet's columns
    std::unique_ptr<Store> m_store;  // the records and their packed values (see RowStore.h)
    std::vector<Record*> m_records;  // fetch / insert order, deleted rows included
    std::vector<Record*> m_view;                    // visible rows in display order
    quint64 m_nextId = 1;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Inactive;
    Row m_buffer;
    Row m_editBase; // the record's values when edit() began
    bool m_bufferModified = false;
    Record* m_editing = nullptr;

    ProviderConnection* m_connection = nullptr;
    QString m_statement;
    QVariantMap m_params;
    RowQuery m_query;
    QString m_updateTable;
    int m_packetRecords = -1;
    bool m_fetchOnDemand = true;
    qint64 m_serverCursor = 0;
    bool m_readOnly = false;

    QString m_filterText;
    FilterExpression m_filterExpr;
    bool m_filtered = false;
    bool m_filterCaseInsensitive = false;
    QList<SortKey> m_sort;
    QList<int> m_sortFields;

    ClientDataSet* m_master = nullptr;
    QStringList m_masterFieldNames;
    QStringList m_linkFieldNames;
    QList<int> m_masterFields; // in the master
    QList<int> m_linkFields;   // in this dataset
    std::vector<ClientDataSet*> m_details;

    // Exact-match index for lookup(): key text -> first visible row, rebuilt
    // after any change (every change passes through a notify helper, which
    // bumps m_version).
    quint64 m_version = 0;
    mutable quint64 m_lookupVersion = ~quint64(0);
    mutable QHash<QString, QHash<QString, int>> m_lookupIndex;

    ReconcileHandler m_reconcile;
    int m_disableCount = 0;
    bool m_dirty = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ClientDataSet::LocateOptions)

} // namespace aq
