// The toast: its slide, its stay while the mouse rests on it, and the folder it opens on a click.
#include "MainWindowTestUtil.h"

#include "ui/mainwindow/CTipMessageWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTextEdit>

class ToastTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { UiSeams::SetOpenHook({}); }
    void slide_data();
    void slide();
    void staysWhileHovered();
    void clickOpens_data();
    void clickOpens();
};

void ToastTest::slide_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stepPixels");
    QTest::addColumn<int>("finalRise");
    QTest::newRow("160 high") << 160 << 8 << 160;
    QTest::newRow("170 high") << 170 << 8 << 160;
}

void ToastTest::slide()
{
    QFETCH(int, height);
    QFETCH(int, stepPixels);
    QFETCH(int, finalRise);
    auto* toast = new CTipMessageWidget(nullptr);
    QPointer<CTipMessageWidget> guard(toast);
    toast->SetDesktopRect(QRect(0, 0, 1000, 800));
    toast->setFixedSize(300, height);
    toast->SetMessage(QStringLiteral("Device added"));
    toast->show();
    toast->slot_TimerOut();
    QCOMPARE(toast->pos(), QPoint(1000 - 300, 800 - stepPixels));
    for (int step = 2; step <= CTipMessageWidget::kSlideSteps; ++step)
        toast->slot_TimerOut();
    QCOMPARE(toast->y(), 800 - finalRise);
    QCOMPARE(toast->TextEdit()->toPlainText(), QStringLiteral("Device added"));
    QVERIFY(!toast->TextEdit()->font().underline());               // a notice, not a link
    QCOMPARE(toast->title(), Tr(QStringLiteral("System.Prompt"))); // its title bar is not empty
    delete guard.data();
}

void ToastTest::staysWhileHovered()
{
    auto* toast = new CTipMessageWidget(nullptr);
    QPointer<CTipMessageWidget> guard(toast);
    QSignalSpy closed(toast, &CTipMessageWidget::sig_TipMessageClose);
    toast->show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(toast, &enter);
    while (toast->Step() <= CTipMessageWidget::kLastStep + 5)
        toast->slot_TimerOut();
    QVERIFY(toast->isVisible());
    QCOMPARE(closed.count(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(toast, &leave);
    toast->slot_TimerOut(); // the first tick after the mouse left closes it
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000); // deleted on close
}

void ToastTest::clickOpens_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("text");
    QTest::newRow("existing file opens its folder") << true << QString();
    QTest::newRow("plain notice") << false << "Device added";
    QTest::newRow("missing file") << false << "/no/such/folder/x.jpg";
    QTest::newRow("remote address") << false << "http://example.com/a";
}

void ToastTest::clickOpens()
{
    QFETCH(bool, existing);
    QFETCH(QString, text);
    QTemporaryDir dir;
    if (existing)
    {
        text = dir.path() + QStringLiteral("/snap.jpg");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QList<QUrl> opened;
    UiSeams::SetOpenHook(
        [&](const QUrl& url)
        {
            opened << url;
            return true;
        });
    auto* toast = new CTipMessageWidget(nullptr);
    QPointer<CTipMessageWidget> guard(toast);
    toast->SetMessage(text);
    toast->show();
    // What opens looks like a link in the skin's link colour; a notice reads as the skin's text.
    QCOMPARE(toast->TextEdit()->font().underline(), existing);
    QCOMPARE(toast->TextEdit()->textColor(),
             toast->palette().color(existing ? QPalette::Link : QPalette::WindowText));
    // Selecting text is not a click: nothing opens.
    toast->TextEdit()->selectAll();
    QVERIFY(opened.isEmpty());
    QTest::mouseClick(toast->TextEdit()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    if (existing)
    {
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    }
    else
    {
        QVERIFY(opened.isEmpty());
    }
    delete guard.data();
}

QTEST_MAIN(ToastTest)
#include "tst_Toast.moc"
