/*
 * Lists and changes the handheld's current folder through the bound library calls. open() and
 * remove() act on a row of the last listing and then run fill(), which asks the handheld where it
 * stands instead of assuming the call worked. A row number therefore holds only until the next
 * fill().
 */
#include "handbench/HcFolderBrowser.h"

#include "handbench/HandheldFiles.h"
#include "handbench/HclinkApi.h"

namespace hb {

namespace {

constexpr int kBrowserFolderBuffer = 260;

} // namespace

void HcFolderBrowser::adapt()
{
    m_api.AdPortAndRate(&m_port, &m_rate);
}

void HcFolderBrowser::fill()
{
    adapt();
    m_rows.clear();
    m_api.HcSetExitTime(100, 1000);
    char folder[kBrowserFolderBuffer] = {};
    if (m_api.HcGetCurDir(m_port, m_rate, folder) != 0)
        return;
    folder[kBrowserFolderBuffer - 1] = 0;
    m_folder = hcFolderWithSeparator(QByteArray(folder));
    const HcListing listing = listHcPattern(m_api, m_port, m_rate, m_folder + "*.*", false);
    if (listing.result != 0)
        return;
    // Two passes over the same entries put folders before files; an entry whose attribute is not
    // 1, 2 or 4 gets no row.
    for (bool folders : {true, false}) {
        for (const HcFileInfoEx& e : listing.entries) {
            const bool isFolder = e.attribute == 2 || e.attribute == 4;
            if ((folders && isFolder) || (!folders && e.attribute == 1)) {
                const QByteArray raw = entryName(e);
                m_rows.append({textFromLibrary(raw), raw, isFolder});
            }
        }
    }
}

void HcFolderBrowser::open(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    adapt();
    const QByteArray name = m_rows.at(row).raw;
    if (name == ".")
        return;
    if (name == "..") {
        // The folder without its closing separator, cut back to the one
        // before (which stays).
        QByteArray parent = m_folder;
        parent.chop(1);
        const qsizetype cut = qMax(parent.lastIndexOf('\\'), parent.lastIndexOf('/'));
        parent = cut >= 0 ? parent.left(cut + 1) : QByteArray();
        m_api.HcSetDir(m_port, m_rate, parent.constData());
    } else {
        const char separator = m_folder.contains('\\') ? '\\' : '/';
        m_api.HcSetDir(m_port, m_rate, (m_folder + name + separator).constData());
    }
    fill();
}

void HcFolderBrowser::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    adapt();
    m_api.DelHcFile(m_port, m_rate, (m_folder + m_rows.at(row).raw).constData(), 1);
    fill();
}

QString HcFolderBrowser::result(int row) const
{
    // A row out of range, such as -1 for no selection, gives the folder alone.
    const QString name = row >= 0 && row < m_rows.size() ? m_rows.at(row).name : QString();
    return folder() + name;
}

QString HcFolderBrowser::folder() const
{
    return textFromLibrary(m_folder);
}

} // namespace hb
