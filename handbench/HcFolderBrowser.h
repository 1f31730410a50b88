#pragma once
// What the handheld folder chooser (CHcFolderDlg) does, without widgets:
// lists the handheld's current folder (drive roots and folders first, then
// files, names only), moves into a folder or up to the parent (changing the
// handheld's current folder, which later transfers with an empty handheld
// name use), deletes an entry, and gives the folder and a chosen name.

#include <QByteArray>
#include <QList>
#include <QString>

namespace hb {

class HclinkApi;

class HcFolderBrowser {
public:
    struct Row {
        QString name;
        QByteArray raw;  ///< the name's bytes as the library gave them
        bool folder = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit HcFolderBrowser(const HclinkApi& api) : m_api(api) {}

    /// Reads the current folder and lists it; an unreadable or empty folder
    /// gives no rows.
    void fill();
    /// Double click on @p row: "." stays, ".." goes to the parent, any other
    /// name into that folder (a file's name leaves the folder as it was);
    /// then fills again.
    void open(int row);
    /// The Delete key on @p row: deletes that entry, then fills again.
    void remove(int row);
    /// OK with @p row the row last selected: the folder followed by its whole name.
    QString result(int row) const;

    const QList<Row>& rows() const { return m_rows; }
    /// The current folder with its closing separator.
    QString folder() const;

private:
    void adapt();

    const HclinkApi& m_api;
    quint32 m_port = 0;
    quint32 m_rate = 0;
    QByteArray m_folder;
    QList<Row> m_rows;
};

} // namespace hb
