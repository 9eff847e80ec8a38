/*
 * Builds and runs the switch's main window: four tabs, a menu, three timers and the calls that
 * write counters, queue rows and captions into it. Handlers of buttons, menu entries, timers, tab
 * changes and resizes run through handle(), which does nothing until attach() has supplied the
 * console, the lifecycle and the log. Layouts arrive in twips and are applied in pixels. Frequent
 * counter and row updates share one repaint hold, so that they are painted together. Closing
 * passes through closeEvent(), which asks the lifecycle first unless the window is being unloaded.
 */
#include "console/frmSwitch.h"

#include "console/HandlerTrap.h"
#include "console/SwitchLifecycle.h"
#include "hublink/windows/CaptionFit.h"
#include "log/LogOutputs.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace zax {

namespace {

// Places `w` at a position and size given in twips.
void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width), twips::toPixels(height));
}

// This setter and the three after it change one measure and hand the others back in pixels as they
// are, so the untouched ones pick up no rounding from a trip through twips.
void setLeftTwips(QWidget *w, int left)
{
    w->move(twips::toPixels(left), w->y());
}
void setTopTwips(QWidget *w, int top)
{
    w->move(w->x(), twips::toPixels(top));
}
void setWidthTwips(QWidget *w, int width)
{
    w->resize(twips::toPixels(width), w->height());
}
void setHeightTwips(QWidget *w, int height)
{
    w->resize(w->width(), twips::toPixels(height));
}

// Returns the widget with its own type, so that creating and naming fit in one expression. The
// object names matter at run time: captionTwips() and placeQueueControl() look controls up by
// them.
template <typename W> W *named(W *w, const char *name, const QString &toolTip = {})
{
    w->setObjectName(QLatin1String(name));
    if (!toolTip.isEmpty())
        w->setToolTip(toolTip);
    return w;
}

QLabel *label(QWidget *parent, const QString &caption, int left, int top, int width)
{
    auto *l = new QLabel(caption, parent);
    place(l, left, top, width, 255);
    fitCaption(l);
    return l;
}

// The queue rows' font; the switch log's too, so that a line's width is its length.
QFont fixedPitchFont()
{
    // The style hint steers Qt to a typewriter-like font where the named family is not installed;
    // the row width worked out in the constructor counts on equal character widths.
    QFont font(QStringLiteral("Lucida Console"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    return font;
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &toolTip, int left, int top, int width)
{
    auto *b = named(new QLineEdit(parent), name, toolTip);
    place(b, left, top, width, 285);
    return b;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left, int top, int width)
{
    auto *b = named(new QPushButton(caption, parent), name);
    place(b, left, top, width, 375);
    return b;
}

// Starting place of the tab control in twips. The Restore Tab menu entry puts the control back to
// these four values.
constexpr int kTabLeft = 30;
constexpr int kTabTop = 360;
constexpr int kTabWidth = 10335;
constexpr int kTabHeight = 7575;
constexpr int kWindowWidth = 10500;
constexpr int kWindowHeight = 9300;
// What a queue row is narrower than the window: the window's 300 and the tab's 300 of the
// layout, the row's 100 within its frame.
constexpr int kRowMarginsTwips = 700;
// Characters taken by a queue row's fixed columns; the constructor adds kMessageCharsShown to get
// the width of a row in characters.
constexpr int kRowFixedColumns = 90;

} // namespace

// The switch log's rows are one line each of one fixed-pitch font: the view lays every row
// out at one size, as wide as the longest line held, without measuring each line.
class LogLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setLineChars(int chars) { chars_ = chars; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The height is measured on the first call and then reused for all rows, which share one
        // font.
        if (height_ == 0)
            height_ = QStyledItemDelegate::sizeHint(option, index).height();
        const QStyle *style = option.widget ? option.widget->style() : nullptr;
        // The same margin is allowed on both sides of the text. With 100 characters, an "M" 7
        // pixels wide and a margin of 3, the width is 100 * 7 + 2 * 3 + 1 = 707 pixels.
        const int margin = style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1 : 3;
        return {chars_ * option.fontMetrics.horizontalAdvance(QLatin1Char('M')) + 2 * margin + 1, height_};
    }

private:
    int chars_ = 0;
    // 0 means not measured yet. Mutable because sizeHint(), which fills it, is const.
    mutable int height_ = 0;
};

frmSwitch::frmSwitch(OperatorLogList &logList, QWidget *parent) : QMainWindow(parent), logList_(logList)
{
    setObjectName(QStringLiteral("frmSwitch"));
    // The hold is single-shot: holdRepaints() starts it and its timeout runs releaseRepaints(). It
    // is made before the controls because event() consults it as soon as a repaint request reaches
    // the window.
    repaintHold_ = new QTimer(this);
    repaintHold_->setObjectName(QStringLiteral("repaintHold"));
    repaintHold_->setSingleShot(true);
    repaintHold_->setInterval(kRepaintHoldMs);
    connect(repaintHold_, &QTimer::timeout, this, &frmSwitch::releaseRepaints);
    auto *central = new QWidget(this);
    setCentralWidget(central);

    SSTab1_ = named(new QTabWidget(central), "SSTab1");
    place(SSTab1_, kTabLeft, kTabTop, kTabWidth, kTabHeight);
    const QStringList tabs{QStringLiteral("Queue"), QStringLiteral("Watchdog"), QStringLiteral("Status/Setup"),
                           QStringLiteral("SMTP ACK")};
    // The order of the captions fixes the page indexes used elsewhere: 0 Queue, 1 Watchdog, 2
    // Status/Setup, 3 SMTP ACK. The pages are made without a parent, as addTab() hands them to the
    // tab control.
    for (const QString &caption : tabs)
        SSTab1_->addTab(new QWidget, caption);
    buildQueueTab(SSTab1_->widget(0));
    buildWatchdogTab(SSTab1_->widget(1));
    buildStatusTab(SSTab1_->widget(2));
    buildReceiptTab(SSTab1_->widget(3));

    lbTCPProgress_ = named(new QLabel(QStringLiteral("Not Connected"), central), "lbTCPProgress",
                           QStringLiteral("Outgoing TCP type"));
    // The two labels share the line under the tab control: top 360 + 7575 + 30 = 7965 twips, each
    // 10335 / 2 - 20 = 5147 wide, starting at 40 and 5207.
    place(lbTCPProgress_, 40, kTabTop + kTabHeight + 30, kTabWidth / 2 - 20, 255);
    lbComchannelState_ = named(new QLabel(QStringLiteral("No message"), central), "lbComchannelState",
                               QStringLiteral("Incoming TCP packet type"));
    place(lbComchannelState_, kTabWidth / 2 + 40, kTabTop + kTabHeight + 30, kTabWidth / 2 - 20, 255);

    buildMenus();
    buildTimers();
    // Wide enough that a queue row shows the start of its message beside the fixed columns.
    const int rowChars = kRowFixedColumns + kMessageCharsShown;
    // The text's width in pixels, plus what the box has outside its contents rectangle and 8 more,
    // turned into twips. It reads txbQueue_[0], so buildQueueTab() must have run.
    const int rowTwips =
        twips::fromPixels(rowChars * QFontMetrics(fixedPitchFont()).horizontalAdvance(QLatin1Char('M')) +
                          txbQueue_[0]->width() - txbQueue_[0]->contentsRect().width() + 8);
    // The window goes beyond its standard width only when a row needs it: a row of 12000 twips
    // gives 12700, while one of 9000 would need 9700 and leaves the window at 10500.
    resize(twips::toPixels(std::max(kWindowWidth, rowTwips + kRowMarginsTwips)), twips::toPixels(kWindowHeight));
    connect(SSTab1_, &QTabWidget::currentChanged, this,
            [this](int index) { handle("SSTab1_Click", [&] { console_->SSTab1_Click(index); }); });
}

frmSwitch::~frmSwitch() = default;

void frmSwitch::buildQueueTab(QWidget *page)
{
    frmeQueStatus_ = named(new QGroupBox(page), "frmeQueStatus");
    place(frmeQueStatus_, 60, 60, kTabWidth - 300, 650);
    // One counter box. `box` points at the member that receives the new control, so the loop can
    // fill different members. A null caption means no fixed label; txbMaxInQ_ is the exception, as
    // its label is kept in lbMaxInQ_ to be rewritten later.
    struct Counter {
        QLineEdit **box;
        const char *name;
        const char *label;
        const char *caption;
        QString toolTip;
    };
    const Counter counters[] = {
        {&txbInQSize_, "txbInQSize", "lbInQSize", "Queue", QStringLiteral("Current Queue size")},
        {&txbMaxInQ_, "txbMaxInQ", "lbMaxInQ", nullptr,
         QStringLiteral("The greatest number in the Queue at any one time")},
        {&txbDatabaseHits_[0], "txbDatabaseHits_0", "lbDatabaseHits", "Database Hits",
         QStringLiteral("Total number of database hits")},
        {&txbDatabaseHits_[1], "txbDatabaseHits_1", nullptr, nullptr,
         QStringLiteral("The number of hits on the database in the last 2 seconds")},
        {&txbOutgoingPkts_, "txbOutgoingPkts", "lbOutgoingPkts", "Outging Pkts",
         QStringLiteral("Total outgoing TCP packets")},
    };
    int left = 100;
    for (const Counter &c : counters) {
        if (c.caption)
            named(label(frmeQueStatus_, QString::fromLatin1(c.caption), left, 60, 1000), c.label);
        else if (c.box == &txbMaxInQ_)
            lbMaxInQ_ = named(label(frmeQueStatus_, QStringLiteral("MaxQ"), left, 60, 1900), "lbMaxInQ");
        *c.box = textBox(frmeQueStatus_, c.name, c.toolTip, left, 320, 900);
        // Five boxes, 900 wide, start at 100, 2050, 4000, 5950 and 7900 twips, so the last ends at
        // 8800 within a frame of 10035.
        left += 1950;
    }

    frmeQue_ = named(new QGroupBox(page), "frmeQue");
    place(frmeQue_, 60, 760, kTabWidth - 300, 4300);
    const QFont rowFont = fixedPitchFont();
    for (int k = 0; k < kQueueRows; ++k) {
        auto *row = new QLineEdit(frmeQue_);
        row->setObjectName(QStringLiteral("txbQueue_%1").arg(k));
        row->setFont(rowFont);
        row->setReadOnly(true);
        // Rows stack without a gap: row 0 at 200 twips, row 1 at 490, row 2 at 780.
        place(row, 50, 200 + k * 290, kTabWidth - 400, 290);
        txbQueue_[static_cast<std::size_t>(k)] = row;
    }

    lbxSystemLog_ = named(new QListView(page), "lbxSystemLog", QStringLiteral("Switch Q Control Transaction Log"));
    lbxSystemLog_->setModel(logList_.model());
    lbxSystemLog_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbxSystemLog_->setFont(rowFont);
    lbxSystemLog_->setUniformItemSizes(true);
    // setItemDelegate() does not take ownership, so the view is made the delegate's parent and
    // destroys it.
    logLines_ = new LogLineDelegate(lbxSystemLog_);
    lbxSystemLog_->setItemDelegate(logLines_);
    place(lbxSystemLog_, 60, 5110, kTabWidth - 300, 1900);
    // Each flush's lines come in one insert.
    connect(logList_.model(), &QAbstractItemModel::rowsInserted, lbxSystemLog_, [this] { showLogLines(); });
}

void frmSwitch::showLogLines()
{
    // The width is set before the current row changes, because selecting a row can make the view
    // lay out its waiting rows at once, and they should already use the new longest line.
    logLines_->setLineChars(logList_.longestLine());
    // The newest line is at the top and selected.
    lbxSystemLog_->setCurrentIndex(logList_.model()->index(logList_.selectedRow(), 0));
}

// Turns a top measured from the tab control's upper edge into one within a page, which begins
// below the tab bar. With a bar 375 twips high, 400 becomes 25 and 4250 becomes 3875; a bar higher
// than the given top yields 0, not a negative place.
int frmSwitch::pageTop(int tabTop) const
{
    return std::max(tabTop - twips::fromPixels(SSTab1_->tabBar()->sizeHint().height()), 0);
}

void frmSwitch::buildWatchdogTab(QWidget *page)
{
    frmeWatchdog_ = named(new QGroupBox(QStringLiteral("Watchdog"), page), "frmeWatchdog");
    place(frmeWatchdog_, 60, pageTop(400), kTabWidth - 300, 3800);
    // Starts with two rows, the headings row and one below it.
    fgWatchdog_ = named(new QTableWidget(2, WatchdogGrid::kColumns, frmeWatchdog_), "fgWatchdog",
                        QStringLiteral("Status of all clients"));
    // Row 0 is the grid's own headings row, as the client routines count rows.
    fgWatchdog_->horizontalHeader()->hide();
    fgWatchdog_->verticalHeader()->hide();
    fgWatchdog_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    place(fgWatchdog_, 75, 200, kTabWidth - 450, 3500);
    // The adapter holds a reference to the table, which belongs to its frame, so it must not be
    // used once the table is destroyed.
    grid_ = std::make_unique<WatchdogGridTable>(*fgWatchdog_);

    frmeTCPInput_ = named(new QGroupBox(QStringLiteral("TCP Messaging"), page), "frmeTCPInput");
    place(frmeTCPInput_, 60, pageTop(4250), kTabWidth - 300, 2500);
    lstTCPLOG_ = named(new QListWidget(frmeTCPInput_), "lstTCPLOG", QStringLiteral("TCP input transaction log"));
    place(lstTCPLOG_, 75, 200, kTabWidth - 450, 2300);
}

void frmSwitch::buildStatusTab(QWidget *page)
{
    cbxErrorLogging_ = named(new QCheckBox(QStringLiteral("Error Logging"), page), "cbxErrorLogging",
                             QStringLiteral("Click to enable logging into the SQL database"));
    place(cbxErrorLogging_, 200, 200, 2000, 285);
    // toggled fires for a change made in code as well as for a click, so errorLoggingChanged
    // follows both. The same goes for the XML log box on the receipt tab.
    connect(cbxErrorLogging_, &QCheckBox::toggled, this, &frmSwitch::errorLoggingChanged);
    label(page, QStringLiteral("Client Started"), 200, 600, 1800);
    lbClientStart_ = named(new QLabel(page), "lbClientStart");
    place(lbClientStart_, 2100, 600, 2600, 255);

    auto *reset = button(page, "cmdDatabaseRESET", QStringLiteral("Reset"), 200, 1000, 1000);
    reset->setToolTip(QStringLiteral("Resets counters in this frame"));
    connect(reset, &QPushButton::clicked, this,
            [this] { handle("cmdDatabaseRESET_Click", [&] { console_->cmdDatabaseRESET_Click(); }); });
    label(page, QStringLiteral("Last Counter Reset"), 1400, 1060, 1800);
    lbLastTimeResetDBH_ = named(new QLabel(page), "lbLastTimeResetDBH");
    place(lbLastTimeResetDBH_, 3300, 1060, 2600, 255);
    button(page, "cmdReset", QStringLiteral("RESET"), 6200, 1000, 1000); // no handler

    auto *sql = new QGroupBox(QStringLiteral("SQL Database "), page);
    place(sql, 200, 1600, 4800, 1700);
    label(sql, QStringLiteral("Data Source"), 150, 300, 1400);
    txbDataSource_ = textBox(sql, "txbDataSource", QStringLiteral("The SQL computer"), 1600, 280, 3000);
    label(sql, QStringLiteral("Initial Catalog"), 150, 700, 1400);
    txbInitialCatalog_ = textBox(sql, "txbInitialCatalog", QStringLiteral("The name of the Database"), 1600, 680, 3000);
    auto *refresh = button(sql, "cmdRefreshDatasource", QStringLiteral("Refresh"), 1600, 1150, 1200);
    connect(refresh, &QPushButton::clicked, this, [this] { cmdRefreshDatasource_Click(); });

    auto *constants = new QGroupBox(QStringLiteral("System Constants"), page);
    place(constants, 200, 3450, 9500, 1300);
    lbQueSize_ = named(new QLabel(constants), "lbQueSize");
    place(lbQueSize_, 150, 250, 9200, 255);
    lbReallocateTime_ = named(new QLabel(constants), "lbReallocateTime");
    place(lbReallocateTime_, 150, 580, 9200, 255);
    lbUpdateClient_ = named(new QLabel(constants), "lbUpdateClient");
    place(lbUpdateClient_, 150, 910, 9200, 255);

    label(page, QStringLiteral("TCP Input Buffer Length"), 200, 5000, 2400);
    txbSocketBuffer_ = textBox(page, "txbSocketBuffer", {}, 2700, 4980, 1200);
    label(page, QStringLiteral("Clear Message Counts"), 200, 5500, 2400);
    auto *counts = button(page, "cmdResetMessageCounts", QStringLiteral("Reset"), 2700, 5450, 1000);
    connect(counts, &QPushButton::clicked, this,
            [this] { handle("cmdResetMessageCounts_Click", [&] { console_->cmdResetMessageCounts_Click(); }); });
}

void frmSwitch::buildReceiptTab(QWidget *page)
{
    chkEnableXmlLog_ = named(new QCheckBox(QStringLiteral("Enable Log"), page), "chkEnableXmlLog");
    place(chkEnableXmlLog_, 200, 200, 1800, 285);
    connect(chkEnableXmlLog_, &QCheckBox::toggled, this, &frmSwitch::xmlLogChanged);
    label(page, QStringLiteral("XML IP Address"), 200, 600, 1500);
    txbXMLAddress_ = textBox(page, "txbXMLAddress", {}, 1800, 580, 2400);
    label(page, QStringLiteral("XML Port"), 4400, 600, 1000);
    txbXMLPort_ = textBox(page, "txbXMLPort", {}, 5400, 580, 1000);
    label(page, QStringLiteral("Array Size"), 6600, 600, 1100);
    txbAckArraySize_ = textBox(page, "txbAckArraySize", {}, 7700, 580, 800);
    lbMaxQue_ = named(new QLabel(QStringLiteral("Max Que = 0"), page), "lbMaxQue");
    // captionTwips() finds this label by object name among the window's descendants, so it has to
    // be named and parented before the widening below. Otherwise the answer would be 0 and the
    // width would stay at 1500 twips.
    place(lbMaxQue_, 8600, 600, 1500, 255);
    // Room for the caption the receipt sender writes at its highest count.
    lbMaxQue_->resize(std::max(lbMaxQue_->width(), twips::toPixels(captionTwips(QStringLiteral("lbMaxQue"),
                                                                                QStringLiteral("Max Que = 32767")))),
                      lbMaxQue_->height());
    txbStatus_ = named(new QPlainTextEdit(page), "txbStatus");
    txbStatus_->setReadOnly(true);
    place(txbStatus_, 75, 1000, kTabWidth - 150, kTabHeight - 900);
    // Beside the box: the status text below fills the tab to its foot.
    auto *send = button(page, "cmdSend", QStringLiteral("Send Test"), 2200, 140, 1400);
    connect(send, &QPushButton::clicked, this, [this] { handle("cmdSend_Click", [&] { console_->cmdSend_Click(); }); });
}

void frmSwitch::buildMenus()
{
    QMenu *system = menuBar()->addMenu(QStringLiteral("System"));
    system->setObjectName(QStringLiteral("mnuSystem"));
    // Adds a menu entry whose name serves both as object name and as the name handed to handle().
    // The pointer is kept in the connection, so it must stay valid as long as the action: string
    // literals do. Entries do nothing before attach(), not even those that just change the tab
    // control.
    const auto entry = [this](QMenu *menu, const char *name, const QString &caption, auto &&action) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, name, action] { handle(name, action); });
        return a;
    };
    const auto subMenu = [](QMenu *menu, const char *name, const QString &caption) {
        QMenu *sub = menu->addMenu(caption);
        sub->setObjectName(QLatin1String(name));
        // The menu and the action that opens it carry the same name, so a search finds either by
        // its type.
        sub->menuAction()->setObjectName(QLatin1String(name));
        return sub;
    };
    entry(system, "mnuShowTCP", QStringLiteral("Show TCP"), [this] { console_->mnuShowTCP_Click(); });
    entry(system, "mnuRelayLog", QStringLiteral("Queue Log"), [this] { console_->mnuRelayLog_Click(); });
    QMenu *display = subMenu(system, "mnuDisplay", QStringLiteral("Display"));
    QMenu *tab = subMenu(display, "mnuTabControl", QStringLiteral("Tab Control"));
    entry(tab, "mnuVisible", QStringLiteral("Visible"), [this] { SSTab1_->setVisible(true); });
    entry(tab, "mnuNotVisible", QStringLiteral("NOT visible"), [this] { SSTab1_->setVisible(false); });
    entry(tab, "mnuEnabled", QStringLiteral("Enabled"), [this] { SSTab1_->setEnabled(true); });
    entry(tab, "mnuNotEnabled", QStringLiteral("NOT Enabled"), [this] { SSTab1_->setEnabled(false); });
    // Page indexes follow the order of the captions in the constructor.
    entry(tab, "mnuTabQueue", QStringLiteral("Tab Queue"), [this] { SSTab1_->setCurrentIndex(0); });
    entry(tab, "munTabStatus", QStringLiteral("Tab Status"), [this] { SSTab1_->setCurrentIndex(2); });
    entry(tab, "mnuZorder", QStringLiteral("ZOrder"), [this] { SSTab1_->raise(); });
    entry(tab, "mnuMoveSSTAB", QStringLiteral("Move SSTAB"), [this] {
        setHeightTwips(SSTab1_, 200);
        setTopTwips(SSTab1_, 200);
        setLeftTwips(SSTab1_, 200);
        setWidthTwips(SSTab1_, 2000);
    });
    // applyLayout() sets the tab control's width and height but not its position, so after Move
    // SSTAB this entry is what brings back the left and top. It restores the starting size,
    // whatever size the window has now.
    entry(tab, "mnuRestoreTab", QStringLiteral("Restore Tab"), [this] {
        setHeightTwips(SSTab1_, kTabHeight);
        setTopTwips(SSTab1_, kTabTop);
        setLeftTwips(SSTab1_, kTabLeft);
        setWidthTwips(SSTab1_, kTabWidth);
    });
    QMenu *form = subMenu(display, "mnuForm", QStringLiteral("Form"));
    entry(form, "mnuRefresh", QStringLiteral("Refresh"), [this] { repaint(); });
    entry(system, "mnuminimise", QStringLiteral("Minimise"), [this] { showMinimized(); });
    entry(system, "mnuExit", QStringLiteral("Exit"), [this] { lifecycle_->mnuExit_Click(); });
}

void frmSwitch::buildTimers()
{
    // The timers are prepared here but not started: attach() starts tmrSystem_, and the other two
    // wait for enableTimer().
    const auto timer = [this](const char *name, int interval) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        return t;
    };
    tmrQUE_ = timer("tmrQUE", 1000);
    tmrQueView_ = timer("tmrQueView", 2000);
    tmrSystem_ = timer("tmrSystem", 3000);
    connect(tmrQUE_, &QTimer::timeout, this, [this] { handle("tmrQUE_Timer", [&] { console_->tmrQUE_Timer(); }); });
    connect(tmrQueView_, &QTimer::timeout, this,
            [this] { handle("tmrQueView_Timer", [&] { console_->tmrQueView_Timer(); }); });
    connect(tmrSystem_, &QTimer::timeout, this,
            [this] { handle("tmrSystem_Timer", [&] { lifecycle_->tmrSystem_Timer(); }); });
}

// Ends the phase in which the window merely shows. The three objects are kept as pointers and not
// owned, so they must outlive the events that use them. All three are set before the system timer
// starts; its first tick comes three seconds later.
void frmSwitch::attach(SwitchConsole &console, SwitchLifecycle &lifecycle, SystemLog &log)
{
    console_ = &console;
    lifecycle_ = &lifecycle;
    log_ = &log;
    tmrSystem_->start();
}

template <typename Handler> void frmSwitch::handle(const char *name, Handler &&handler)
{
    // Testing console_ is enough for all three pointers, since attach() sets them together. The
    // handlers passed in use console_ and lifecycle_ without a test of their own and rely on this
    // one.
    if (!console_)
        return; // not attached yet: the window only shows
    trapHandler(*log_, QLatin1String(name), std::forward<Handler>(handler));
}

void frmSwitch::DoRecievedData(const QString &srce)
{
    // Goes straight to the console instead of through handle(), so an exception leaving the
    // console would reach the caller. Data that comes in before attach() is dropped.
    if (console_)
        console_->DoRecievedData(srce);
}

void frmSwitch::cmdRefreshDatasource_Click()
{
    // Goes through handle() itself, so the button's connection can call it directly.
    handle("cmdRefreshDatasource_Click", [&] { console_->cmdRefreshDatasource_Click(); });
}

void frmSwitch::SendLogToMain(const QString & /*text*/)
{}

void frmSwitch::UpdateTCPMain(const QString &value)
{
    lbTCPProgress_->setText(value);
}

// The line edit behind a MainText value, or null for a value shown in another kind of control.
// text() and setText() deal with the two labels and txbStatus first and then use this result
// without a test, so a new value needs a case either here or in both of them.
QLineEdit *frmSwitch::box(MainText control) const
{
    switch (control) {
    case MainText::txbInQSize:
        return txbInQSize_;
    case MainText::txbMaxInQ:
        return txbMaxInQ_;
    case MainText::txbDatabaseHits_0:
        return txbDatabaseHits_[0];
    case MainText::txbDatabaseHits_1:
        return txbDatabaseHits_[1];
    case MainText::txbOutgoingPkts:
        return txbOutgoingPkts_;
    case MainText::txbXMLAddress:
        return txbXMLAddress_;
    case MainText::txbXMLPort:
        return txbXMLPort_;
    case MainText::txbAckArraySize:
        return txbAckArraySize_;
    default:
        return nullptr;
    }
}

QString frmSwitch::text(MainText control) const
{
    switch (control) {
    case MainText::lbLastTimeResetDBH:
        return lbLastTimeResetDBH_->text();
    case MainText::lbClientStart:
        return lbClientStart_->text();
    case MainText::txbStatus:
        return txbStatus_->toPlainText();
    default:
        return box(control)->text();
    }
}

void frmSwitch::setText(MainText control, const QString &text)
{
    switch (control) {
    case MainText::lbLastTimeResetDBH:
        lbLastTimeResetDBH_->setText(text);
        fitCaption(lbLastTimeResetDBH_);
        break;
    case MainText::lbClientStart:
        lbClientStart_->setText(text);
        fitCaption(lbClientStart_);
        break;
    case MainText::txbStatus:
        txbStatus_->setPlainText(text);
        break;
    default:
        box(control)->setText(text);
        break;
    }
}

void frmSwitch::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void frmSwitch::showWindow()
{
    show();
}

void frmSwitch::selectTab(int index)
{
    // A change of tab made here emits currentChanged just as a click does, so SSTab1_Click runs
    // for it too; choosing the tab already shown emits nothing.
    SSTab1_->setCurrentIndex(index);
}

void frmSwitch::enableTimer(MainTimer timer, bool enabled)
{
    // A value other than tmrQUE and tmrQueView selects the system timer.
    QTimer *t = timer == MainTimer::tmrQUE ? tmrQUE_ : timer == MainTimer::tmrQueView ? tmrQueView_ : tmrSystem_;
    // Enabling a running timer leaves its interval running, as the queue tick does every
    // second for the view timer.
    if (!enabled)
        t->stop();
    else if (!t->isActive())
        t->start();
}

void frmSwitch::closeWindow()
{
    // An ordinary close: closeEvent() asks the lifecycle, which can still refuse it.
    close();
}

void frmSwitch::unloadWindow()
{
    // Makes the close final: closeEvent() then skips the question and disregards a refusal. When
    // the call comes from inside Form_QueryUnload, closing_ is set and close() is not called
    // again; the closeEvent() already running sees unloading_ and finishes the job.
    unloading_ = true;
    if (!closing_)
        close();
}

void frmSwitch::closeEvent(QCloseEvent *event)
{
    // A further close after the window has unloaded is just accepted, so unloaded() is emitted
    // once.
    if (unloaded_) {
        event->accept();
        return;
    }
    // Starts at 0, which means go on: if the handler leaves it alone, the window closes.
    std::int16_t cancel = 0;
    if (!unloading_ && lifecycle_) {
        closing_ = true;
        handle("Form_QueryUnload", [&] { lifecycle_->Form_QueryUnload(cancel, 0); });
        closing_ = false;
    }
    // unloading_ is read again because the handler may have called unloadWindow() in the meantime.
    // With cancel at 1 and unloading_ set by then, the window still closes.
    if (cancel != 0 && !unloading_) {
        event->ignore();
        return;
    }
    event->accept();
    unloaded_ = true;
    // The timers stop before unloaded() is emitted, so no later tick from them calls into the
    // console or the lifecycle.
    tmrQUE_->stop();
    tmrQueView_->stop();
    tmrSystem_->stop();
    emit unloaded();
}

void frmSwitch::Form_Resize()
{
    handle("Form_Resize", [&] { console_->Form_Resize(); });
}

void frmSwitch::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The base class goes first, so the window's own layout is up to date. The resize in the
    // constructor comes before attach(), and handle() drops it.
    Form_Resize();
}

bool frmSwitch::isMinimised() const
{
    return isMinimized();
}

MainWindowGeometry frmSwitch::geometryTwips() const
{
    // The measures are read back from the live controls, not remembered, so they include what
    // applyLayout() or placeQueueControl() last did to the frames.
    MainWindowGeometry g;
    g.width = twips::fromPixels(width());
    g.height = twips::fromPixels(height());
    g.frmeQueTop = twips::fromPixels(frmeQue_->y());
    g.lbxSystemLogHeight = twips::fromPixels(lbxSystemLog_->height());
    g.frmeTCPInputHeight = twips::fromPixels(frmeTCPInput_->height());
    return g;
}

void frmSwitch::applyLayout(const MainWindowLayout &l)
{
    // The window is made taller here, not shorter. resize() can lead through resizeEvent() to
    // Form_Resize() again within this call; the test keeps a window that is tall enough from
    // starting another round.
    if (twips::toPixels(l.windowHeight) > height())
        resize(width(), twips::toPixels(l.windowHeight));
    // The tops of the two watchdog page frames count from the tab control's upper edge, so
    // pageTop() takes off the tab bar. Tops of controls inside a frame are applied as they come.
    setTopTwips(frmeWatchdog_, pageTop(l.frmeWatchdogTop));
    setTopTwips(fgWatchdog_, l.fgWatchdogTop);
    setTopTwips(lstTCPLOG_, l.lstTCPLOGTop);
    setLeftTwips(lbTCPProgress_, l.lbTCPProgressLeft);

    setWidthTwips(SSTab1_, l.tabWidth);
    setWidthTwips(lbTCPProgress_, l.lbTCPProgressWidth);
    setWidthTwips(lbComchannelState_, l.lbComchannelStateWidth);
    setLeftTwips(lbComchannelState_, l.lbComchannelStateLeft);
    for (QWidget *frame : {static_cast<QWidget *>(frmeQue_), static_cast<QWidget *>(lbxSystemLog_),
                           static_cast<QWidget *>(frmeWatchdog_), static_cast<QWidget *>(frmeTCPInput_),
                           static_cast<QWidget *>(frmeQueStatus_)})
        setWidthTwips(frame, l.frameWidth);
    setWidthTwips(fgWatchdog_, l.listWidth);
    setWidthTwips(lstTCPLOG_, l.listWidth);
    setWidthTwips(txbStatus_, l.txbStatusWidth);

    // Must come before the two labels below are moved, as their place is read from the tab
    // control's bottom edge.
    setHeightTwips(SSTab1_, l.tabHeight);
    setHeightTwips(frmeQue_, l.frmeQueHeight);
    setTopTwips(lbxSystemLog_, l.lbxSystemLogTop);
    setHeightTwips(frmeWatchdog_, l.frmeWatchdogHeight);
    setTopTwips(frmeTCPInput_, pageTop(l.frmeTCPInputTop));
    setHeightTwips(fgWatchdog_, l.fgWatchdogHeight);
    setHeightTwips(lstTCPLOG_, l.lstTCPLOGHeight);
    setHeightTwips(txbStatus_, l.txbStatusHeight);
    // The two labels stay just below the tab control.
    const int below = SSTab1_->y() + SSTab1_->height() + 2;
    lbTCPProgress_->move(lbTCPProgress_->x(), below);
    lbComchannelState_->move(lbComchannelState_->x(), below);

    // The rows' tops are left alone here; they stay as buildQueueTab() or placeQueueControl() set
    // them.
    for (QLineEdit *row : txbQueue_) {
        setWidthTwips(row, l.queueRowWidth);
        setLeftTwips(row, l.queueRowLeft);
        setHeightTwips(row, l.queueRowHeight);
    }
}

void frmSwitch::holdRepaints()
{
    // A running hold is not restarted. The first write fixes when it ends, so a steady stream of
    // updates cannot put off the painting for ever: writes 10 and 20 ms after the first are shown
    // at the same moment as it.
    if (!repaintHold_->isActive())
        repaintHold_->start();
}

bool frmSwitch::event(QEvent *event)
{
    // While the hold runs, the window's repaint waits for its end; what was written in the
    // meantime is painted then, in one go.
    if (event->type() == QEvent::UpdateRequest && repaintHold_->isActive()) {
        // Returning true swallows the request, so it has to be remembered; releaseRepaints() posts
        // a new one in its place. Without the flag the window would go on showing old content.
        repaintDue_ = true;
        return true;
    }
    return QMainWindow::event(event);
}

void frmSwitch::releaseRepaints()
{
    // Held rows are written before the repaint is posted, so that they are part of the same
    // painting. The single-shot timer is no longer active at this point, and event() therefore
    // lets the new request through.
    for (std::size_t k = 0; k < heldRows_.size(); ++k) {
        if (!heldRows_[k])
            continue;
        txbQueue_[k]->setText(*heldRows_[k]);
        // A row is wider than its box: it shows its first columns, not its end.
        txbQueue_[k]->setCursorPosition(0);
        heldRows_[k].reset();
    }
    // No request was swallowed during the hold, so there is none to replace.
    if (!repaintDue_)
        return;
    repaintDue_ = false;
    // The low priority lets events of normal priority that are already queued go first, so their
    // changes can join this painting. The event queue takes ownership of the event.
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void frmSwitch::lbComchannelState(const QString &caption)
{
    // The hold starts before the text is set, so the repaint that the change asks for falls inside
    // it. The counter setters that follow keep the same order.
    holdRepaints();
    lbComchannelState_->setText(caption);
}

void frmSwitch::lbQueSize(const QString &caption)
{
    lbQueSize_->setText(caption);
    fitCaption(lbQueSize_);
}

void frmSwitch::txbOutgoingPkts(const QString &text)
{
    holdRepaints();
    txbOutgoingPkts_->setText(text);
}

void frmSwitch::txbInQSize(const QString &text)
{
    holdRepaints();
    txbInQSize_->setText(text);
}

void frmSwitch::txbMaxInQ(const QString &text)
{
    holdRepaints();
    txbMaxInQ_->setText(text);
}

void frmSwitch::lbMaxInQ(const QString &caption)
{
    holdRepaints();
    lbMaxInQ_->setText(caption);
    fitCaption(lbMaxInQ_);
}

void frmSwitch::txbQueue(int index, const QString &text)
{
    const auto k = static_cast<std::size_t>(index);
    // at() throws for an index outside the rows, and a negative index turns into a huge one and
    // throws as well. This happens before heldRows_ is used with the same index unchecked.
    QLineEdit *row = txbQueue_.at(k);
    // A row as it stands is not laid out again, and keeps what the operator selected in it.
    // A changed one takes its last text at the end of the hold.
    if (row->text() == text) {
        // Drops a text still waiting from earlier in the hold. If the box shows A, B is held and A
        // comes in again, B must not appear when the hold ends.
        heldRows_[k].reset();
        return;
    }
    // A later text replaces one already held, so several changes to a row during one hold cost a
    // single setText().
    heldRows_[k] = text;
    holdRepaints();
}

void frmSwitch::showQueueRows(int count)
{
    // Row 0 is not touched and keeps its visibility. A count of 3 shows rows 1 to 3 and hides the
    // rest; a count of 0 hides every row from 1 on.
    for (int k = 1; k < kQueueRows; ++k)
        txbQueue_[static_cast<std::size_t>(k)]->setVisible(k <= count);
}

QueueViewDisplay::Frames frmSwitch::queueViewFrames() const
{
    return {twips::fromPixels(frmeQue_->size()), twips::fromPixels(frmeQueStatus_->size())};
}

void frmSwitch::placeQueueControl(const QString &objectName, const QRect &place)
{
    // The frames are placed within the tab, every other control within its frame.
    for (QWidget *frame : {static_cast<QWidget *>(frmeQue_), static_cast<QWidget *>(frmeQueStatus_)}) {
        if (frame->objectName() == objectName) {
            frame->setGeometry(twips::toPixels(place));
            return;
        }
        // Looks at direct children alone, so the rectangle is always relative to the frame that
        // holds the control. A name found in neither frame changes nothing.
        if (auto *w = frame->findChild<QWidget *>(objectName, Qt::FindDirectChildrenOnly)) {
            w->setGeometry(twips::toPixels(place));
            return;
        }
    }
}

int frmSwitch::captionTwips(const QString &objectName, const QString &caption) const
{
    // Searches the whole window for a label of that name and answers 0 if there is none. The
    // caption is just measured; the label keeps its text.
    const auto *l = findChild<QLabel *>(objectName);
    if (!l)
        return 0;
    // An empty caption asks for the width the label wants for the text it has now.
    if (caption.isEmpty())
        return twips::fromPixels(l->sizeHint().width());
    const QFontMetrics metrics = l->fontMetrics();
    const QMargins margins = l->contentsMargins();
    // The larger of the two widths is taken because a glyph can reach beyond its advance, and the
    // advance can exceed the drawn shape.
    const int text = std::max(metrics.horizontalAdvance(caption), metrics.boundingRect(caption).width());
    // Adds the contents margins, the label's own margin on both sides and one spare pixel: a text
    // of 80 pixels with a margin of 2 and no contents margins needs 80 + 4 + 1 = 85 pixels,
    // returned in twips.
    return twips::fromPixels(text + margins.left() + margins.right() + 2 * l->margin() + 1);
}

void frmSwitch::showDataSource(const QString &text)
{
    txbDataSource_->setText(text);
}

void frmSwitch::showInitialCatalog(const QString &text)
{
    txbInitialCatalog_->setText(text);
}

void frmSwitch::showDatabaseHits(std::int32_t hits)
{
    holdRepaints();
    // Writes the total in the first box; the second hits box is filled through setText().
    txbDatabaseHits_[0]->setText(QString::number(hits));
}

} // namespace zax
