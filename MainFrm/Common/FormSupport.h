#pragma once
// What every base window shares, in one place: the rights check of an
// action, the entries of the operation log on entering and leaving, the
// print drop-down of the window's templates (CreateReportMenu,
// AddMenuItems), printing with the default template or with a chosen one,
// the template manager and the grid settings. The list windows, the
// master-detail dialogs and the wizards each hold one FormSupport and bind
// its answers to their own actions and messages.
//
// The window is the one whose name the templates and layout files carry
// (its objectName) and whose caption the log entries name.

#include "MainFrm/Common/DefaultTemplates.h"
#include "MainFrm/MainDM.h"

#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QWidget;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
struct CommonVar;

/// The operator's text of an error: the server's, the dataset's or the library's message.
QString exceptionText(const std::exception& error);

/// The datasets a print template reads: RMDBDataSet1 to RMDBDataSet3.
struct PrintSources {
    ClientDataSet* dataSet1 = nullptr;
    bool dataSet1CurrentOnly = false; ///< a master record: only its current row
    ClientDataSet* dataSet2 = nullptr;
    ClientDataSet* dataSet3 = nullptr;
    TemplateKind kind = TemplateKind::List;
    /// The grid dataSet1 is shown in: a generic list print takes its columns.
    const DBGrid* grid = nullptr;
};

class FormSupport {
public:
    FormSupport(TMainDM& dm, MessageSeam& messages, QWidget& form);

    TMainDM& dm() const { return *m_dm; }
    MessageSeam& messages() const { return m_msg; }
    QWidget& form() const { return m_form; }

    /// The function code an object (window, action) carries in its "Tag".
    static int tagOf(const QObject* object);
    /// The rights check with the refusal message; a code of 0 or less passes.
    bool checkPower(int code) const;
    /// The same for an action's Tag.
    bool checkAction(const QAction* action) const;

    /// "进入窗口:" + caption under the window's Tag.
    void logEnter(const QString& caption) const;
    /// "退出窗口:" + caption; safe while the data module is being torn down.
    void logExit(const QString& caption, int tag) const;
    /// An entry of the window's own: the code and the text.
    void log(int code, const QString& text) const;

    /// The operator's grid layout file of the window.
    QString gridFile() const;

    /// "打印设置", the last item of every print drop-down.
    static QString printSettingsCaption();
    /// A drop-down item's template title: its caption without hot keys.
    static QString menuItemTitle(const QAction* item);
    /** Fills the print drop-down: every template of the window (of the
     *  company selection: "All" the session company's and the shared ones,
     *  empty the shared ones only), checked when it is a default, then a
     *  separator and "打印设置". Without templates the menu stays empty.
     *  @param[in] onClick what an item runs (the window's MenuClick) */
    void CreateReportMenu(QMenu* menu, const QString& companySelector,
                          const std::function<void(QAction*)>& onClick) const;
    /// One item of the drop-down, owned by the menu.
    static QAction* AddMenuItems(QMenu* menu, const QString& caption, bool checked,
                                 const std::function<void(QAction*)>& onClick);

    enum class PrintResult {
        Printed,    ///< printed or previewed (or the operator closed the print dialog)
        NotFound,   ///< the window has no such template
        NotLoaded,  ///< the template could not be loaded (the operator was told)
    };
    /// Prints with the window's default template (the session company's, else the shared one).
    PrintResult printDefault(const PrintSources& sources) const;
    /// Prints with the window's template of that title (the company's, else the shared one).
    PrintResult printTitled(const QString& title, const PrintSources& sources) const;
    /// Prints with the template the last FindReports/FindReport left current in cdsPrintCom.
    PrintResult printFound(const PrintSources& sources) const;
    /// The template manager on the datasets; true when it closed with OK.
    bool openPrintManager(const PrintSources& sources) const;

    /// The grid settings of a grid; on OK its layout is stored in the window's file.
    bool showGridSettings(DBGrid& grid) const;
    /// The grid export with the caption as the suggested file name.
    void exportGrid(const DBGrid* grid, const QString& caption) const;

    /// The grid that has the focus inside the window; null when the focus is elsewhere.
    static DBGrid* focusedGrid(const QWidget& form);

    /// The widgets of a title band (white, Tag 99): title, description, logo.
    struct TitleBand {
        QFrame* panel = nullptr;
        QLabel* title = nullptr;
        QLabel* description = nullptr;
        QLabel* image = nullptr;
    };
    /** Builds the title band every dialog base shows at its top: the title
     *  label (design caption "标题"), the description "简要说明..." and the
     *  picture "logo" of the picture library on the right. */
    static TitleBand makeTitleBand(QWidget* parent, const QString& panelName, const QString& titleName,
                                   const CommonVar& vars);

private:
    QPointer<TMainDM> m_dm;
    MessageSeam& m_msg;
    QWidget& m_form;
};

} // namespace aq
