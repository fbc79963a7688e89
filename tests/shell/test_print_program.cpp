// Printing the oscilloscope as a user does: the print button, the print dialog
// (answered by the test with Qt's PDF output), the page in a PDF file, and a
// printer that cannot start the job.
#include "program_fixture.h"

#include "analogdata.h"
#include "formanalog.h"

#include <QLabel>
#include <QPrinter>

namespace {

TEST_F(ProgramTest, ThePrintButtonPrintsThePageToAPdf) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  R().TriggerType = 0;
  const int before = R().CaptureCount;
  QTest::keyClick(&Analog(), Qt::Key_Return);
  ASSERT_TRUE(Serve([&] { return R().CaptureCount > before && !program->Shell()->Busy(); }));
  ASSERT_TRUE(Analog().bPrint->isEnabled());
  const QString pdf = home.FilePath(QStringLiteral("analog.pdf"));
  DialogHooks().Print = [&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  Analog().bPrint->Click();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("%PDF"));
  EXPECT_FALSE(Analog().DisplayA->PaintLocked);

  // A job that cannot start says so and leaves the display painting.
  DialogHooks().Print = [&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home.FilePath(QStringLiteral("no/such/folder/x.pdf")));
    return true;
  };
  Analog().bPrint->Click();
  EXPECT_EQ(Analog().lMessage->text(), QStringLiteral("Print failed."));
  EXPECT_FALSE(Analog().DisplayA->PaintLocked);

  // Cancelled: nothing happens.
  DialogHooks().Print = [&](QPrinter &) { return false; };
  Analog().bPrint->Click();
  EXPECT_EQ(Analog().lMessage->text(), QStringLiteral("Print failed."));

  // Locked during a capture, like the other file commands.
  QTest::keyClick(&Analog(), Qt::Key_R);
  QTest::keyClick(&Analog(), Qt::Key_Return);
  EXPECT_FALSE(Analog().bPrint->isEnabled());
  QTest::keyClick(&Analog(), Qt::Key_Escape);
  EXPECT_TRUE(Serve([&] { return !program->Shell()->Busy(); }, 2000));
  EXPECT_TRUE(Analog().bPrint->isEnabled());
}

} // namespace
