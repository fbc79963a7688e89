// TfrmTextDisplay, "Text display": the active capture buffer listed sample by
// sample, one line per sample and one column per row of the logic view
// (channels, interpreters and the members of expanded buses, in the view's
// order). Clicking a line places a cursor, the go-to buttons scroll to a
// cursor, and the search panel finds a sample number, a channel level, an
// interpreter value or a state name.
//
// Only the lines on screen are drawn: a repaint costs the page, not the record.
// State names come from a hash of the state definitions (value -> first name,
// name -> first value) rebuilt when the listing is refreshed or the table changes.
#pragma once

#include "record.h"
#include "windowframe.h"

#include <QHash>
#include <QStaticText>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class QComboBox;
class QFont;

class QLineEdit;
class QPainter;
class QScrollBar;
class TBitmapButton;
class TPanelEx;
class TfrmDigital;

class TfrmTextDisplay : public TFrameWindow {
public:
  TfrmTextDisplay(TVELK &record, TfrmDigital &logic, QWidget *parent = nullptr);

  // Rebuilds the columns from the channel configuration (and their default
  // widths when asked), the state look-ups, and repaints.
  void RefreshListing(bool resetWidths);
  // The record or a cursor changed: scroll range and picture.
  void Repaint();

  enum TColumnKind { ckSample, ckChannel, ckMember, ckBus, ckRS232 };
  struct TColumn {
    TColumnKind Kind = ckSample;
    int Position = -1; // ChConfig position (-1 for the sample column)
    int Id = 0;        // channel, or interpreter slot
    int Width = 60, DefaultWidth = 60;
    bool Expanded = false; // interpreters and members: the bus is open
    int Bits = 1;          // a bus's width
  };
  const std::vector<TColumn> &Columns() const { return fColumns; }

  // One cell of a data line as it is drawn.
  struct TCell {
    QString Text;
    uint32_t Back = 0xFFFFFF, TextColor = 0; // 0x00BBGGRR
    bool NewValue = false;                   // RS-232: the grey mark along the top
  };
  TCell Cell(int column, uint32_t sample) const;
  // The colour of the cursor standing on a sample (X before Y before Z before T);
  // false when none does.
  bool CursorOn(uint32_t sample, uint32_t &color) const;

  // The sample of the first data line, and how many lines the grid shows.
  uint32_t FirstSample() const;
  int DataRows() const;
  void ScrollToSample(int64_t sample);
  void GoTo(char cursor);
  // A press on a grid line (0 and 1 are the header lines).
  void PressLine(int line, Qt::MouseButton button, Qt::KeyboardModifiers mods);

  // Search. Item 0 is "Sample", item k the column k.
  enum TSearchKind { skSample, skLevel, skState, skValue };
  void ChooseSearch(int item);
  TSearchKind SearchKind() const { return fSearchKind; }
  // "Search" (from sample 0) or "Next" (after cursor X); true on a hit.
  bool Search(bool next);
  // The state name of a value (the title for others), and the value of a name
  // (0 when no definition has it).
  QString StateName(uint32_t value) const;
  int32_t StateValue(const QString &name) const;

  static constexpr uint32_t kMissColor = 0x8080FF;
  static constexpr uint32_t kStateColor = 0xA0FFFF;

  // Controls (public for the tests and the screenshots).
  QWidget *dgText;
  QScrollBar *ScrollBarX, *ScrollBarY;
  TPanelEx *peButtons, *peSearch;
  TBitmapButton *bGoToT, *bGoToX, *bGoToY, *bGoToZ, *bGoTo, *bFindNext;
  QComboBox *cbGoToType;
  QWidget *pGoToSample, *pGoToChannel, *pGoToState, *pGoToBus;
  QLineEdit *eGoToSample, *eGoToBus;
  QComboBox *cbGoToChannel, *cbGoToState;

  // For the grid widget.
  void PaintGrid(QPainter &p);
  void GridPress(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void GridMove(QPoint pos, Qt::MouseButtons buttons);
  void GridDoubleClick(QPoint pos);
  void GridWheel(int notches, Qt::KeyboardModifiers mods);

  static constexpr int kNameRow = 80, kNumberRow = 15, kLinePitch = 15;

protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Layout();
  void UpdateScrollBars();
  // The cells' texts laid out once (plain and bold cell font).
  const QStaticText &StaticText(const QString &text, const QFont &font);
  QHash<QString, QStaticText> fTexts, fBoldTexts;
  void RebuildStateLookups() const;
  void StateLookupsCurrent() const;
  void FillSearchItems(const TColumn &chosen);
  void SetInputColor(QWidget *w, uint32_t bgr);
  void ResetInputColors();
  void SampleEdited(const QString &text);
  void BusEdited(const QString &text);
  void Hit(uint32_t sample);
  bool StateBus(int slot) const;
  // Columns on screen: their left edges; the border within 4 pixels of x.
  std::vector<std::pair<int, int>> VisibleColumns() const;
  int BorderAt(int x) const;

  TVELK &R;
  TfrmDigital &fLogic;
  std::vector<TColumn> fColumns;
  TSearchKind fSearchKind = skSample;
  int fSearchColumn = 0;
  QString fLastSample, fLastBus;
  // The state look-ups and what they were built from.
  mutable std::unordered_map<int32_t, int> fNameOfValue;
  mutable QHash<QString, int32_t> fValueOfName;
  mutable const TStateDef *fLookupData = nullptr;
  mutable size_t fLookupSize = 0;
  // Dragging a column border: the column and where the drag started.
  int fResizing = -1, fResizeStartX = 0, fResizeStartWidth = 0;
  int fMinimumWidth = 0, fMinimumHeight = 0;
};
