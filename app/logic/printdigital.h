// The logic view's printed page: one landscape page with the traces and the
// time ruler of the visible range (the display control prints them), a table
// of the rows with their trigger settings along the left margin, a summary of
// the capture settings and readouts along the bottom, and the page stamp of the
// oscilloscope printout in the lower-left corner.
//
// As with the oscilloscope's page, one function draws it from a painter, the
// page's size in device pixels and its resolution, so a printer, a PDF file and
// a test's image get the same page; the window collects the texts its fields show.
#pragma once

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;
class TDigitalData;
struct TVELK;

// One line of the row table.
struct TDigitalPageRow {
  enum TKind { rkChannel, rkInterpreter, rkMember };
  TKind Kind = rkChannel;
  int Number = 0; // 1-based channel or interpreter number
  QString Name;
  bool Expanded = false; // interpreter rows
  QString Edge;          // "R", "F", "C" or "-" (channel and member rows)
  QString Pattern;       // "0", "1" or "-"
};

// What the page says, as the window reads when it is printed.
struct TDigitalPageTexts {
  QString Device;
  QDateTime When;
  std::vector<TDigitalPageRow> Rows;
  std::array<QString, 11> Columns; // the settings summary, left to right
};

// Where things stand on a page of `page` device pixels at dpiX x dpiY.
struct TDigitalPageLayout {
  QRect Signal, Ruler, Table, Summary, Stamp;
  int BoxWidth = 0; // the table's number, edge and pattern boxes (dpiX / 5)
  int NameWidth = 0;
  int ColumnWidth = 0, ColumnTop = 0;
  double Scale = 1; // printer over screen resolution, at least 1
};
TDigitalPageLayout DigitalPageLayout(QSize page, int dpiX, int dpiY, int screenDpiY);

// The rows the display prints (those of the screen without channels the clock
// does not sample), with the trigger settings of the record.
std::vector<TDigitalPageRow> DigitalPageRows(const TVELK &r, const TDigitalData &display);

// Row k of n of the table: its top and bottom (exclusive). n must be above 0.
std::pair<int, int> DigitalTableRow(const TDigitalPageLayout &layout, int k, int n);

// The whole page. screen gives the screen's resolution for the display's marks.
void DrawDigitalPage(QPainter &p, const TDigitalPageLayout &layout, const TDigitalPageTexts &texts,
                     TDigitalData &display, const QPaintDevice *screen);

// Prints the page on a printer (landscape, job "VELK print: Digital"). The
// display does not repaint meanwhile; PaintLocked is cleared on every path.
// False when the printer could not start or finish the job.
bool PrintDigitalPage(QPrinter &printer, const TDigitalPageTexts &texts, TDigitalData &display,
                      const QPaintDevice *screen);
