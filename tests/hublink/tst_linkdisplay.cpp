// What the link window shows, driven through the link's setters against recording views:
// a cell is written only when its text changes, the Mode cell only when the Mode does,
// the client log keeps 199 lines, and the window keeps its minimum size.
#include "LinkDisplayFixture.h"

#include "platform/OleDate.h"

#include <QTest>

#include <functional>
#include <map>

using namespace zax;
using namespace zax::test;

namespace {

// A grid that records every write and every change of the cursor or the redraw switch.
class RecordingGrid final : public LinkGridView {
public:
    int rowCount() const override { return rows; }
    void setRowCount(int r) override { rows = r; }
    int columnCount() const override { return 2; }
    // A column never given a width reads as 0. The lookup uses count and at because operator[]
    // would add an entry and cannot be called from a const method.
    int columnWidth(int col) const override { return widths.count(col) ? widths.at(col) : 0; }
    void setColumnWidth(int col, int twips) override { widths[col] = twips; }
    QString cellText(int row, int col) const override
    {
        // A cell never written reads as a null string, so isEmpty holds for it just as for a cell
        // written with an empty text. Only find is used, so reading leaves no trace in the record.
        const auto it = cells.find({row, col});
        return it == cells.end() ? QString() : it->second;
    }
    void setCellText(int row, int col, const QString &text) override
    {
        cells[{row, col}] = text;
        // Counts the call even when the text is the one already there, which is how a needless
        // write becomes visible. Tests that put a text straight into cells leave this count alone.
        ++writes[{row, col}];
    }
    GridCursor cursor() const override { return at; }
    void setCursor(const GridCursor &c) override { at = c; }
    // Works on the cell the cursor stands on, so the caller has to move the cursor first. Aligning
    // the same cell twice still leaves one entry, so the size of the map is the number of distinct
    // cells aligned.
    void setCurrentCellLeftCentred() override { aligned[{at.row, at.col}] = true; }
    void setCurrentCellBackColor(std::uint32_t color) override
    {
        colours[{at.row, at.col}] = color;
        // Once false it stays false: a single colouring with the redraw on is remembered even if
        // later ones come with it off. It starts true, so a grid that was never coloured passes
        // too.
        colouredWithRedrawOff = colouredWithRedrawOff && !redraw;
    }
    void setRedraw(bool on) override { redraw = on; }

    // Writes to the row's value cell.
    int writesTo(int row) const { return writes.count({row, 1}) ? writes.at({row, 1}) : 0; }

    // The grid starts as 2 rows by 2 columns, and the row count changes only through setRowCount.
    // Code that visits every cell before growing the grid therefore touches 4 cells.
    int rows = 2;
    std::map<int, int> widths;
    std::map<std::pair<int, int>, QString> cells;
    std::map<std::pair<int, int>, int> writes;
    std::map<std::pair<int, int>, std::uint32_t> colours;
    std::map<std::pair<int, int>, bool> aligned;
    GridCursor at{1, 1, 1, 1};
    bool redraw = true;
    bool colouredWithRedrawOff = true;
};

// Sets no limit and moves no selection of its own, so the 199 lines and the selected top line that
// the tests find come from calls the display made. A selection of -1 means selectLine was not
// called yet.
class RecordingList final : public LinkListView {
public:
    void insertLine(int index, const QString &line) override { lines.insert(index, line); }
    void selectLine(int index) override { selected = index; }
    int lineCount() const override { return int(lines.size()); }
    void removeLine(int index) override { lines.removeAt(index); }
    QStringList lines;
    int selected = -1;
};

// The outer size can be set and the drawing area follows from it at once, so a layout made after
// the window was widened sees the new area. The two rectangles stay null until something is
// placed.
class RecordingFrame final : public LinkFrameView {
public:
    bool isMinimised() const override { return minimised; }
    int outerWidth() const override { return width; }
    int outerHeight() const override { return height; }
    void setOuterWidth(int t) override { width = t; }
    void setOuterHeight(int t) override { height = t; }
    int areaTop() const override { return 0; }
    // A frame of 240 twips around the drawing area, as a real window has.
    int areaWidth() const override { return width - 240; }
    int areaHeight() const override { return height - 240; }
    void placeList(int l, int t, int w, int h) override { list = QRect(l, t, w, h); }
    void placeGrid(int l, int t, int w, int h) override { grid = QRect(l, t, w, h); }
    bool minimised = false;
    int width = 0;
    int height = 0;
    QRect list;
    QRect grid;
};

using Setter = std::function<void(CommDisplay &)>;

double at(int y, int mo, int d, int h, int mi, int s)
{
    // Gives the date number the setters take, so the rows below can name a moment in calendar
    // terms.
    return oledate::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

} // namespace

// Lets the test table carry a std::function as a column value that QFETCH can read back. The macro
// has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Setter)

class TestLinkDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each setter shows its field's text in its row once; the same value again, or a
    // value whose text the cell already shows, leaves the grid alone.
    void setterWritesOnlyChangedText_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        // The lambda is wrapped in Setter and the row constant cast to int because QTest checks
        // each value's type against its column, and a bare lambda has a type of its own.
        QTest::newRow("system state") << Setter([](CommDisplay &l) { l.TSystemState(10); })
                                      << int(LinkDisplay::kRowSystemState) << QStringLiteral("10");
        QTest::newRow("negative state") << Setter([](CommDisplay &l) { l.TSystemState(-1); })
                                        << int(LinkDisplay::kRowSystemState) << QStringLiteral("-1");
        QTest::newRow("time-out") << Setter([](CommDisplay &l) { l.TTimeOut(5); }) << int(LinkDisplay::kRowTimeOut)
                                  << QStringLiteral("5");
        QTest::newRow("server port") << Setter([](CommDisplay &l) { l.TServerPort(7001); })
                                     << int(LinkDisplay::kRowServerPort) << QStringLiteral("7001");
        QTest::newRow("description") << Setter([](CommDisplay &l) { l.TDescription(QStringLiteral("Switch one")); })
                                     << int(LinkDisplay::kRowDescription) << QStringLiteral("Switch one");
        // A value with no whole days shows as a time alone, here one minute as 00:01:00.
        QTest::newRow("watchdog period") << Setter([](CommDisplay &l) { l.TWatchDog(oledate::kOneMinute); })
                                         << int(LinkDisplay::kRowWatchDog) << QStringLiteral("00:01:00");
        QTest::newRow("date and time") << Setter([](CommDisplay &l) { l.TLastPacket(at(2026, 12, 17, 10, 15, 30)); })
                                       << int(LinkDisplay::kRowLastPacket) << QStringLiteral("17/12/2026 10:15:30");
        // The opposite case to the period above: a date whose time part is zero shows without any
        // time.
        QTest::newRow("midnight") << Setter([](CommDisplay &l) { l.TCreated(at(2026, 12, 17, 0, 0, 0)); })
                                  << int(LinkDisplay::kRowCreated) << QStringLiteral("17/12/2026");
        QTest::newRow("socket") << Setter([](CommDisplay &l) { l.Tsocket(3); }) << int(LinkDisplay::kRowSocket)
                                << QStringLiteral("3");
        QTest::newRow("buffer") << Setter([](CommDisplay &l) { l.TBuffer(QStringLiteral("x")); })
                                << int(LinkDisplay::kRowBuffer) << QStringLiteral("x");
    }
    void setterWritesOnlyChangedText()
    {
        QFETCH(Setter, set);
        QFETCH(int, row);
        QFETCH(QString, text);
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        // Attaching already writes some cells, so the test counts from here and looks at the
        // difference rather than at a total.
        const int before = grid.writesTo(row);

        set(b.link);
        QCOMPARE(grid.cellText(row, 1), text);
        QCOMPARE(grid.writesTo(row), before + 1);
        set(b.link);
        QCOMPARE(grid.writesTo(row), before + 1);

        // The cell already shows the text: the record is still written, the grid is not.
        BareLink shown;
        RecordingGrid shownGrid;
        shown.link.display().attach(&shownGrid, nullptr);
        // Placed directly in the map, after the attach has built the grid, so the text is there
        // without counting as a write.
        shownGrid.cells[{row, 1}] = text;
        const int untouched = shownGrid.writesTo(row);
        set(shown.link);
        QCOMPARE(shownGrid.writesTo(row), untouched);
        // Shows that the setter did its work although the grid stayed untouched: the text is read
        // from the display's field, not from the cell.
        QCOMPARE(shown.link.display().fieldText(row), text);
    }

    // The comparison is exact: a change of case alone is a new text.
    void comparisonIsCaseSensitive()
    {
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        b.link.TIdentifier(QStringLiteral("s01"));
        b.link.TIdentifier(QStringLiteral("S01"));
        QCOMPARE(grid.cellText(LinkDisplay::kRowIdentifier, 1), QStringLiteral("S01"));
        QCOMPARE(grid.writesTo(LinkDisplay::kRowIdentifier), 3); // NOTINIT on attach, s01, S01
    }

    void modeTextAndColour_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("colour");
        // 276 is 256 + 16 + 4, three bits set, and three tags show: OUT, BUF and STC. A clear bit
        // leaves dots in its place, so the text keeps its length.
        QTest::newRow("the switch's mode")
            << 276 << QStringLiteral("[...][OUT][...][...][...][BUF][...][STC][...][...]") << uint(LinkDisplay::kWhite);
        QTest::newRow("logged in") << (276 | kModeCON)
                                   << QStringLiteral("[...][OUT][CON][...][...][BUF][...][STC][...][...]")
                                   << uint(LinkDisplay::kGreen);
        QTest::newRow("watchdog wins over CON")
            << (kModeCON | kModeWDG) << QStringLiteral("[...][...][CON][WDG][...][...][...][...][...][...]")
            << uint(LinkDisplay::kYellow);
        QTest::newRow("watchdog alone") << int(kModeWDG)
                                        << QStringLiteral("[...][...][...][WDG][...][...][...][...][...][...]")
                                        << uint(LinkDisplay::kYellow);
        // 0x3FF is the ten low bits, one for each tag. CON and WDG are both among them, and the
        // colour is again the watchdog's.
        QTest::newRow("every bit") << 0x3FF << QStringLiteral("[PEN][OUT][CON][WDG][LTH][BUF][FLH][STC][NWT][SYN]")
                                   << uint(LinkDisplay::kYellow);
        // 0x400 and 0x800 lie just above those ten bits; they change neither the text nor the
        // colour, and only SYN shows.
        QTest::newRow("higher bits not shown")
            << (0x400 | 0x800 | kModeSYN) << QStringLiteral("[...][...][...][...][...][...][...][...][...][SYN]")
            << uint(LinkDisplay::kWhite);
    }
    void modeTextAndColour()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(uint, colour);
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        // A selection away from the Mode cell, set after the attach. Colouring has to move the
        // cursor to the Mode cell, so an unrestored cursor would differ from this one.
        const GridCursor operatorCursor{5, 0, 7, 1};
        grid.at = operatorCursor;

        b.link.TMode(static_cast<std::int16_t>(mode));
        QCOMPARE(grid.cellText(LinkDisplay::kRowMode, 1), text);
        QCOMPARE(grid.colours.at({LinkDisplay::kRowMode, 1}), colour);
        // Coloured with the redraw off; the operator's cell and selection come back.
        QVERIFY(grid.colouredWithRedrawOff);
        QVERIFY(grid.redraw);
        QCOMPARE(grid.at, operatorCursor);
        // The record holds the whole Mode, including bits the cell has no tag for.
        QCOMPARE(b.link.ThisMember.Mode, std::int16_t(mode));
    }

    // The Mode cell follows the Mode the record held, not what the cell shows: the same
    // Mode again writes nothing, even to a cell never written.
    void modeComparesWithThePreviousMode()
    {
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        b.link.TMode(0); // the record starts at 0
        QCOMPARE(grid.writesTo(LinkDisplay::kRowMode), 0);
        QVERIFY(grid.colours.empty());

        b.link.TMode(kModeCON);
        // Changed behind the display's back. If the next call compared with the cell, it would see
        // a difference and write the Mode text over this.
        grid.cells[{LinkDisplay::kRowMode, 1}] = QStringLiteral("changed elsewhere");
        b.link.TMode(kModeCON);
        QCOMPARE(grid.cellText(LinkDisplay::kRowMode, 1), QStringLiteral("changed elsewhere"));
        QCOMPARE(grid.writesTo(LinkDisplay::kRowMode), 1);
    }

    void bufferSizeShowsTheSendBuffer()
    {
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        CommType p;
        p.source = QStringLiteral("s01");
        p.target = QStringLiteral("c01");
        for (int i = 0; i < 3; ++i)
            b.link.ThisMember.BufferAdd(p);
        // The argument 99 does not reach the cell: the text is 3, the number of packets added
        // above. The same packet added three times counts three times.
        b.link.TBufferSize(99);
        QCOMPARE(grid.cellText(LinkDisplay::kRowBufferSize, 1), QStringLiteral("3"));
    }

    // The grid is built when the window attaches, and shows what setters wrote before.
    void gridBuiltOnAttach()
    {
        BareLink b;
        // No window is attached yet, so this value can only reach the grid later, when attach
        // fills it from the record.
        b.link.TSystemState(5);
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        // One heading row, row 0, and 30 property rows, 1 to 30.
        QCOMPARE(grid.rows, 31);
        QCOMPARE(grid.widths.at(0), 1635);
        QCOMPARE(grid.widths.at(1), 8000);
        QCOMPARE(grid.cellText(0, 0), QStringLiteral("Property"));
        QCOMPARE(grid.cellText(0, 1), QStringLiteral("Value"));
        QCOMPARE(grid.cellText(27, 0), QStringLiteral("SystemState"));
        QCOMPARE(grid.cellText(30, 0), QStringLiteral("State"));
        // Every cell of the grid as it stood, 2 by 2, left aligned.
        QCOMPARE(int(grid.aligned.size()), 4);
        QCOMPARE(grid.cellText(LinkDisplay::kRowIdentifier, 1), QStringLiteral("NOTINIT"));
        QCOMPARE(grid.cellText(LinkDisplay::kRowSystemState, 1), QStringLiteral("5"));
        // Rows no setter wrote, and the Mode that never changed, stay empty.
        for (int row : {int(LinkDisplay::kRowMode), int(LinkDisplay::kRowExpNextWDog), int(LinkDisplay::kRowMapTo),
                        int(LinkDisplay::kRowBuffer), int(LinkDisplay::kRowState)})
            QVERIFY2(grid.cellText(row, 1).isEmpty(), qPrintable(QString::number(row)));
    }

    // The list keeps the newest 199 lines, newest on top and selected.
    void clientLogKeeps199Lines()
    {
        BareLink b;
        RecordingList list;
        b.link.display().attach(nullptr, &list);
        for (int i = 1; i <= 200; ++i)
            b.link.InsertClientLog(QStringLiteral("line %1").arg(i));
        QCOMPARE(list.lineCount(), 199);
        QCOMPARE(list.lines.first(), QStringLiteral("10:15:30  line 200"));
        QCOMPARE(list.lines.last(), QStringLiteral("10:15:30  line 2"));
        QCOMPARE(list.selected, 0);
    }

    // The ring's last slot is 200; the index then wraps to 0, with a window or without.
    void ringWrapsAfterSlot200()
    {
        BareLink b;
        for (int i = 0; i < 200; ++i)
            b.link.InsertClientLog(QStringLiteral("before the window"));
        // The index starts at 0 and moves on by one for each line even with no window, so 200
        // lines fill slots 0 to 199 and the next goes to slot 200.
        QCOMPARE(b.link.display().displayLogIn(), 200);
        RecordingList list;
        b.link.display().attach(nullptr, &list);
        // Lines logged before the list was attached are not shown afterwards, unlike the grid's
        // fields, which attach does show.
        QCOMPARE(list.lineCount(), 0);
        b.link.InsertClientLog(QStringLiteral("slot 200"));
        QCOMPARE(b.link.display().displayLogIn(), 0);
        // The reading index has wrapped along with the writing one, so the two are equal again and
        // no line waits to be shown.
        QCOMPARE(b.link.display().displayLogOut(), 0);
        QCOMPARE(list.lines, QStringList{QStringLiteral("10:15:30  slot 200")});
    }

    void resizeKeepsTheMinimumAndLaysOut()
    {
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        RecordingFrame frame;
        frame.width = 5000;
        frame.height = 4000;
        b.link.display().Form_Resize(frame);
        QCOMPARE(frame.width, 7545);
        QCOMPARE(frame.height, 6300);
        // Measured from the enlarged window, not the 5000 by 4000 it had: the minimum has to be
        // applied before the layout is worked out.
        const int W = 7545 - 240;
        const int H = 6300 - 240;
        QCOMPARE(frame.list, QRect(40, 500, W - 80, 2000));
        // The list ends at 500 + 2000 = 2500 and the grid starts 40 below it. With H = 6060 the
        // grid is 3520 high and reaches the bottom of the area, while 40 stays free at the left
        // and right.
        QCOMPARE(frame.grid, QRect(40, 2540, W - 80, H - 2540));
        // The value column takes what the first column leaves, less 350: 7305 - 80 - 1635 - 350 =
        // 5240.
        QCOMPARE(grid.widths.at(1), W - 80 - 1635 - 350);

        frame.width = 9000;
        frame.height = 8000;
        b.link.display().Form_Resize(frame);
        QCOMPARE(frame.width, 9000);
        // Above the minimum the window keeps its size and only the grid grows: 2540 + 5220 = 7760,
        // the bottom of the area.
        QCOMPARE(frame.grid.y() + frame.grid.height(), 8000 - 240);

        RecordingFrame minimised;
        minimised.minimised = true;
        minimised.width = 5000;
        minimised.height = 4000;
        b.link.display().Form_Resize(minimised);
        QCOMPARE(minimised.width, 5000);
        QCOMPARE(minimised.height, 4000);
        // A minimised window is neither enlarged, though it is below the minimum, nor laid out, so
        // its list rectangle is still the null one it began with.
        QVERIFY(minimised.list.isNull());
    }

    // With its window gone the link goes on: setters store, nothing is shown.
    void linkRunsAfterItsWindowWent()
    {
        BareLink b;
        RecordingGrid grid;
        b.link.display().attach(&grid, nullptr);
        b.link.display().detach();
        // Copied after the detach, since attaching has already written cells. Only writes made
        // from here on can make the two maps differ.
        const auto writes = grid.writes;
        b.link.TSystemState(8);
        b.link.TMode(kModeCON);
        b.link.InsertClientLog(QStringLiteral("no window"));
        QCOMPARE(grid.writes, writes);
        QCOMPARE(b.link.ThisMember.SystemState, std::int16_t(8));
    }
};

// The views here are plain recorders and no widget is created, so the test needs no GUI
// application.
QTEST_GUILESS_MAIN(TestLinkDisplay)
#include "tst_linkdisplay.moc"
