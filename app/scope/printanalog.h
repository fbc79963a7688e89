// The oscilloscope's printed page: one landscape page with the plot and its
// rulers (the display control prints them), a settings box per channel on the
// left, a date-and-device box in the lower-left corner and an information strip
// along the bottom with the trigger settings and the status readouts.
//
// The page is drawn by one function from a painter, the page's size in device
// pixels and its resolution, so a printer, a PDF file and a test's image draw
// the same page; the window only collects the texts its fields show.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;
class QPaintDevice;
class QPrinter;
class TAnalogData;

struct TAnalogPageChannel {
  bool On = false;
  QString Name;       // "Channel A"
  uint32_t Color = 0; // 0x00BBGGRR
  bool RefOn = false;
  QString RefName; // "Ref A"
  uint32_t RefColor = 0;
  QString Gain, Coupling, Probe, Position;
  bool Invert = false;
};

// What the page says, as the window's fields read when it is printed.
struct TAnalogPageTexts {
  QString Device;
  QDateTime When;
  std::array<TAnalogPageChannel, 2> Channels;
  std::array<QString, 11> Columns; // the information strip, left to right
};

// Where things stand on a page of `page` device pixels at dpiX x dpiY.
struct TPageLayout {
  QRect Plot, Date, Strip;
  std::array<QRect, 2> ChannelBoxes; // upper half A, lower half B
  int ColumnWidth = 0;
  int ColumnTop = 0;
  // Font sizes scale with the printer's resolution over the screen's: a real
  // ratio, at least 1 (a 72-dpi page keeps readable text).
  double Scale = 1;
};
TPageLayout AnalogPageLayout(QSize page, int dpiX, int dpiY, int screenDpiY);

// A font of the page: Arial where there is one, a sans-serif font otherwise.
QFont PageFont(double scale, int points, bool bold);

// Lines drawn centred one under the other from y down in rect's width, in the
// painter's font; the y below the last line.
int PageLines(QPainter &p, const QRect &rect, int y, const QString &text);

// The page stamp in the lower-left corner of both printouts: the date and time
// ("yyyy/MM/dd hh:mm"), an empty line, the device and the maker's name.
void DrawPageStamp(QPainter &p, const QRect &box, double scale, const QDateTime &when,
                   const QString &device);

// The whole page: the display's plot with both channels, the boxes and the strip.
void DrawAnalogPage(QPainter &p, const TPageLayout &layout, const TAnalogPageTexts &texts,
                    TAnalogData &display);

// One landscape page on a printer as job `jobName`: draw gets the painter, the
// page's size in device pixels and the printer's resolution. paintLocked (the
// display's PaintLocked) is set while the job runs and cleared on every path.
// False when the printer could not start the job.
bool PrintLandscapePage(QPrinter &printer, const QString &jobName, bool &paintLocked,
                        const std::function<void(QPainter &, QSize, int dpiX, int dpiY)> &draw);

// Prints the page on a printer (landscape, job "VELK print: Analog"). The
// display does not repaint meanwhile; PaintLocked is cleared on every path.
// False when the printer could not start the job.
bool PrintAnalogPage(QPrinter &printer, const TAnalogPageTexts &texts, TAnalogData &display,
                     int screenDpiY);
