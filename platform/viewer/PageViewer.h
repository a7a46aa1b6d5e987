#pragma once
// A page viewer: shows the pages of a PageSource, painting only the pages in sight, with page
// navigation, zoom, and a toolbar of numbered tools that its host can relabel, hide and extend.
// The print and export tools can be switched off, or taken over by the host through the
// printButtonClicked / exportButtonClicked signals and their use-default flag.
#include "PageSource.h"
#include "Printing.h"
#include <QIcon>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QSpinBox;
class QToolBar;

namespace Viewer {

class PageView;

// The viewer's own tools; their number is their position in the toolbar. Tools a host adds
// take the numbers after the last one.
enum ViewerTool : int {
    ToolExport = 0,
    ToolPrinterSetup = 1,
    ToolPrint = 2,
    ToolSeparator3 = 3,
    ToolCopy = 4,
    ToolSeparator5 = 5,
    ToolFind = 6,
    ToolSeparator7 = 7,
    ToolSinglePage = 8,
    ToolMultiplePages = 9,
    ToolSeparator10 = 10,
    ToolZoomOut = 11,
    ToolZoomIn = 12,
    ToolZoomBox = 13,
    ToolFirstPage = 14,
    ToolPreviousPage = 15,
    ToolNextPage = 16,
    ToolLastPage = 17,
    ToolPageBox = 18,
    ToolForward = 19,
    ToolBack = 20,
    BuiltInToolCount = 21,
};

// Zoom settings: the two fitted ones, else a percentage (10 to 400).
enum ZoomSetting : int { ZoomPageWidth = 1, ZoomWholePage = 2 };

class PageViewer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(int currentPage READ currentPage WRITE goToPage NOTIFY currentPageChanged)
    Q_PROPERTY(int zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(bool printEnabled READ isPrintEnabled WRITE setPrintEnabled)
    Q_PROPERTY(bool exportEnabled READ isExportEnabled WRITE setExportEnabled)
    Q_PROPERTY(bool busy READ isBusy)
    Q_PROPERTY(bool multiplePages READ multiplePages WRITE setMultiplePages)

public:
    explicit PageViewer(QWidget* parent = nullptr);
    ~PageViewer() override;

    void setSource(std::shared_ptr<PageSource> source);
    std::shared_ptr<PageSource> source() const { return m_source; }
    // True while the source is still preparing pages.
    bool isBusy() const;

    // Pages are numbered from 1; 0 means no page (an empty or missing source).
    int pageCount() const;
    int currentPage() const { return m_current; }

    // 1 fits the page's width, 2 the whole page, 10 to 400 a percentage; other values raise 5.
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);
    // The percentage in use (also for the fitted settings).
    int zoomPercent() const;

    // One page at a time, or every page one below the other.
    bool multiplePages() const { return m_multiple; }
    void setMultiplePages(bool on);

    // The print tools (print and printer set-up) and the export tool.
    bool isPrintEnabled() const { return m_printEnabled; }
    void setPrintEnabled(bool on);
    bool isExportEnabled() const { return m_exportEnabled; }
    void setExportEnabled(bool on);

    // What the print tool and printOut use: printer, copies, paper.
    PrintOptions& printOptions() { return m_printOptions; }

    // The toolbar (its first row: tools that do not fit run on in further rows). Tools are
    // addressed by number (ViewerTool, or what addTool gave).
    QToolBar* toolBar() const { return m_toolBar; }
    // The button or box that shows a tool, whichever row it is on (nullptr for an unknown one).
    QWidget* toolWidget(int tool) const;
    int toolCount() const { return int(m_tools.size()); }
    QAction* toolAction(int tool) const;   // nullptr for an unknown number
    Q_INVOKABLE void setToolVisible(int tool, bool visible);
    Q_INVOKABLE bool isToolVisible(int tool) const;
    Q_INVOKABLE void setToolEnabled(int tool, bool enabled);
    Q_INVOKABLE void setToolCaption(int tool, const QString& caption);
    Q_INVOKABLE void setToolTip(int tool, const QString& tip);
    void setToolIcon(int tool, const QIcon& icon);
    // Adds a tool at the end; its number is returned and reported by toolClicked.
    Q_INVOKABLE int addTool(const QString& caption, const QString& tip = {}, const QIcon& icon = {});
    // What a click on a tool does (its own action, then toolClicked).
    Q_INVOKABLE void clickTool(int tool);

public slots:
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void goToPage(int page);            // clamped to the pages there are
    void back();                        // the page shown before the last jump
    void forward();
    void zoomIn();
    void zoomOut();
    // Prints with printOptions(); `prompt` first asks for the printer (cancel prints nothing).
    void printOut(bool prompt = true);
    // Drops the painted pages and paints again (after the source changed its pages).
    void refresh();

signals:
    void pageCountChanged(int count);
    void currentPageChanged(int page);
    void zoomChanged(int zoom);
    void toolClicked(int tool);
    // Before the viewer prints or exports on its own: a handler that does the work itself
    // sets useDefault to false.
    void printButtonClicked(bool& useDefault);
    void exportButtonClicked(bool& useDefault);
    void busyChanged(bool busy);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class PageView;
    QToolBar* newToolRow();
    void flowTools();
    void scheduleFlow();
    struct Tool { QAction* action = nullptr; bool hostHidden = false; bool hostDisabled = false; };
    void buildToolBar();
    QAction* makeTool(int id, const QString& tip, const QIcon& icon, bool checkable = false);
    void onToolTriggered(int id);
    void runPrintTool();
    void runExportTool();
    void runPrinterSetup();
    void copyPage();
    void findText();
    void setCurrent(int page, bool jump);
    void sourcePagesChanged();
    void updateTools();
    void updateToolVisibility(int tool);
    void syncZoomBox();

    std::shared_ptr<PageSource> m_source;
    QToolBar* m_toolBar = nullptr;
    QList<QToolBar*> m_rows;
    bool m_flowPending = false;
    PageView* m_view = nullptr;
    std::vector<Tool> m_tools;
    QComboBox* m_zoomBox = nullptr;
    QSpinBox* m_pageBox = nullptr;
    int m_current = 0;
    int m_zoom = 100;
    bool m_multiple = false;
    bool m_printEnabled = true;
    bool m_exportEnabled = true;
    bool m_wasBusy = false;
    QList<int> m_backStack, m_forwardStack;
    PrintOptions m_printOptions;
};

} // namespace Viewer
