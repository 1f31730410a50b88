#pragma once
// CHandbenchDlg: Handbench's main window. The PC side (folder tree, file
// list, path) on the left, the handheld side (file list, path) on the right,
// the tool bar with its icon and menu buttons, the port and rate lists, the
// progress bar and the status line. The window binds these controls to
// HandbenchLogic, which holds the state machine, and resizes them with its
// twelve layout rows.

#include "handbench/DialogSeam.h"
#include "handbench/HandbenchLogic.h"
#include "handbench/HclinkPrompts.h"
#include "handbench/LayoutResizer.h"

#include <QDialog>
#include <QIcon>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;

namespace hb {

class CDragFileList;
class CFolderTree;
class CIconButton;
class CPercentProgress;
class HclinkApi;
class HandbenchSettings;
class MessageSeam;

class CHandbenchDlg : public QDialog, public HandbenchView {
    Q_OBJECT
public:
    /// The dialog template's client size.
    static constexpr int kTemplateWidth = 860;
    static constexpr int kTemplateHeight = 560;

    CHandbenchDlg(const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings, QWidget* parent = nullptr);
    ~CHandbenchDlg() override;

    HandbenchLogic& logic() { return m_logic; }
    CLayoutResizer& resizer() { return m_resizer; }
    /// Where the window's modal dialogs open (tests give a scripted seam).
    void setDialogSeam(DialogSeam* dialogs) { m_logic.setDialogs(dialogs ? dialogs : &m_dialogSeam); }

    // Controls by role (the window's own; for tests and the screenshot).
    CDragFileList* pcList() const { return m_pcList; }
    CDragFileList* hcList() const { return m_hcList; }
    CFolderTree* tree() const { return m_tree; }
    CPercentProgress* progress() const { return m_progress; }
    CIconButton* button(int controlId) const;
    QComboBox* portList() const { return m_port; }
    QComboBox* rateList() const { return m_rate; }
    QString statusLine() const;
    QString pcPathEdit() const;
    QString hcPathEdit() const;
    QLineEdit* pcPathEditor() const { return m_pcPath; }
    QLineEdit* hcPathEditor() const { return m_hcPath; }

    /// Runs a command id of the buttons' menus.
    void onCommand(int id);
    /// The context menu of a list in the current language (menu 168/180 or 169/181).
    QMenu* contextMenu(Side side);

    /// The main window's twelve layout rows.
    static QList<LayoutRow> layoutRows();
    /// Where a display of @p screen puts the window: at (0, 0) with 200
    /// pixels less each way on a small display (at most 1024 x 786), else
    /// nothing (the template's place and size).
    static std::optional<QRect> smallScreenGeometry(const QSize& screen);

    // HandbenchView
    void setStatusText(const QString& text) override;
    void setProgress(int percent) override;
    void setPcPathText(const QString& text) override;
    void setHcPathText(const QString& text) override;
    int rowCount(Side side) const override;
    FileRow row(Side side, int index) const override;
    QList<int> selectedRows(Side side) const override;
    void setRows(Side side, const QList<FileRow>& rows) override;
    void addPcTypeImage(const QString& path) override;
    void setWaitCursor(bool on) override;
    void showPortRate(int port, int rateItem, bool rateEnabled) override;
    void applyLanguage(bool english, bool systoolOn) override;
    void setAutoRefreshBox(int value) override;
    bool selectTreePath(const QString& folder) override;
    bool selectTreePathQuietly(const QString& folder) override;
    int currentRow(Side side) const override;
    void selectRows(Side side, const QList<int>& rows) override;
    int rateItem() const override;

public slots:
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void onDropped(CDragFileList* list);
    void showContextMenu(Side side, const QPoint& at);
    /// A key the window takes before its controls; true when it was taken.
    bool windowKey(QObject* watched, QKeyEvent* key);
    CDragFileList* list(Side side) const { return side == Side::Pc ? m_pcList : m_hcList; }

    HandbenchLogic m_logic;
    HclinkPrompts m_prompts;
    MessageSeam& m_seam;
    QtDialogSeam m_dialogSeam;
    bool m_english = false;
    bool m_quietTree = false;
    CLayoutResizer m_resizer;
    QList<QIcon> m_pcImages;
    int m_waitDepth = 0;
    bool m_closed = false;

    CFolderTree* m_tree = nullptr;
    CDragFileList* m_pcList = nullptr;
    CDragFileList* m_hcList = nullptr;
    CPercentProgress* m_progress = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_rate = nullptr;
    QCheckBox* m_autoRefresh = nullptr;
    QLineEdit* m_pcPath = nullptr;
    QLineEdit* m_hcPath = nullptr;
    QLabel* m_status = nullptr;
    QList<QLabel*> m_labels;
    QList<CIconButton*> m_buttons;
};

} // namespace hb
