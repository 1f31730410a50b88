#pragma once
// The template designer: the page's bands one below the other, each with
// its objects; add, move, resize and delete bands and objects with the mouse
// or the keyboard (arrows move by 0.5 mm, Shift+arrows resize, Delete
// deletes); the selected item's properties on the right, with the bound
// datasets' fields and the report variables to insert; page setup, preview,
// save (the host decides where: the template row in the database or the
// workstation's template file) and save as (a file of the operator's choice).

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportEngine.h"

#include <QDialog>
#include <QMap>
#include <functional>
#include <memory>

class QAction;
class QFormLayout;
class QGraphicsScene;
class QGraphicsView;
class QListWidget;
class QMenu;
class QScrollArea;
class QTreeWidget;

namespace aq::report {

class PreparedReport;
class ReportUi;
class DesignScene;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(ReportUi& ui, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    void setDocument(const ReportDocument& document);
    const ReportDocument& document() const { return m_doc; }
    /// The datasets whose fields the field list offers (RMDBDataSet1...).
    void setSources(const QList<DataSource>& sources);
    /// The report variables the variable list offers (besides the system ones).
    void setVariables(const QStringList& names);
    /// The template's title: caption, suggested file name of "save as".
    void setTitle(const QString& title);

    /// Saves the design where the host keeps it; true when it was stored.
    std::function<bool(const ReportDocument&)> onSave;
    /// Shows the design with the host's data; unset: the bound datasets without variables.
    std::function<void(const ReportDocument&)> onPreview;
    /// The folder "save as" opens in.
    QString saveAsFolder;

    // ---- what the mouse, the keys and the tool bar do
    /// Adds a band of the kind where its kind belongs; its index.
    int addBand(BandKind kind);
    /// Adds an object to the selected band (else the first data band, else
    /// the first band); its index in the band, -1 without any band.
    int addObject(ObjectKind kind);
    /// Selects a band (object -1) or an object of it.
    void select(int band, int object = -1);
    int selectedBand() const { return m_band; }
    int selectedObject() const { return m_object; }
    /// Moves the selected object (mm, kept inside its band) or band (up or down the list).
    void moveSelected(double dx, double dy);
    /// Resizes the selected object, or the selected band's height.
    void resizeSelected(double dw, double dh);
    void deleteSelected();
    /// "[Source.Field]" into the selected text, or a new text in the band.
    void insertField(const QString& source, const QString& field);
    void insertVariable(const QString& name);
    /// The page setup dialog; true when it was changed.
    bool pageSetup();
    bool save();
    bool saveAs();
    void preview();
    bool isModified() const { return m_modified; }

    /// Scene geometry (mm) of a band's area and of an object, for the mouse.
    QRectF bandArea(int band) const;
    QRectF objectArea(int band, int object) const;
    QGraphicsView* canvas() const { return m_view; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actPageSetup = nullptr;
    QAction* actPreview = nullptr;
    QAction* actDelete = nullptr;
    QAction* actClose = nullptr;
    QMenu* bandMenu = nullptr;
    QMap<ObjectKind, QAction*> objectActions;
    QTreeWidget* fieldTree = nullptr;
    QListWidget* variableList = nullptr;
    QWidget* properties = nullptr;

    // Called by the canvas items.
    void itemMoved(int band, int object, const QPointF& topLeft);
    void itemResized(int band, int object, const QSizeF& size);
    void bandHeightDragged(int band, double height);

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildScene();
    void scheduleRebuild();
    void rebuildProperties();
    void changed(bool rebuildProps = false);
    ReportObject* selectedObjectPtr();
    Band* selectedBandPtr();
    int targetBand() const;

    ReportUi& m_ui;
    ReportDocument m_doc;
    QList<DataSource> m_sources;
    QStringList m_variables;
    QString m_title;
    int m_band = -1;
    int m_object = -1;
    bool m_modified = false;
    bool m_rebuildQueued = false;
    double m_zoom = 1.0;
    QList<double> m_bandTops; // scene y of each band's area
    DesignScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QScrollArea* m_propScroll = nullptr;
    std::unique_ptr<PreparedReport> m_pictures; // painting pool for embedded pictures
};

} // namespace aq::report
