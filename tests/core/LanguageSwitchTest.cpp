/*
 * Sends a language change through a manager and checks both of its effects: the application style
 * sheet is replaced, and a frame built on that manager receives the type. Each data row runs the
 * broadcast test once with a new manager and frame. The title test goes through the shared
 * CInitLanguage instance and releases it when done.
 */
#include "CInitLanguage.h"
#include "CLanguageManage.h"
#include "CTranslationBase.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace
{
class Frame : public CTranslationBase
{
public:
    using CTranslationBase::CTranslationBase;
    // Every delivery is kept in order, so a repeated broadcast fails the comparison as surely as a
    // missing one.
    void translation(LanguageType type) override { received << type; }
    QList<LanguageType> received;
};
} // namespace

class LanguageSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void broadcastSetsStyleAndReachesFrames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("chinese") << int(LANGUAGE_CHINESE) << true;
        QTest::newRow("english") << int(LANGUAGE_ENGLISH) << false;
        QTest::newRow("other") << int(LANGUAGE_OTHER) << false;
    }

    void broadcastSetsStyleAndReachesFrames()
    {
        QFETCH(int, type);
        QFETCH(bool, chinese);
        CLanguageManage manager;
        // Nothing but this constructor argument ties the frame to the manager, so the delivery
        // checked below depends on it.
        Frame frame(&manager);
        QSignalSpy spy(&manager, &CLanguageManage::translation);
        manager.translationUI(static_cast<LanguageType>(type));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(frame.received, QList<LanguageType>{static_cast<LanguageType>(type)});
        const QString style = qApp->styleSheet();
        if (chinese)
        {
            QVERIFY(style.endsWith(QStringLiteral("QWidget#checked{font:bold }")));
            QVERIFY(style.contains(QStringLiteral("font-size:12")));
        }
        else
        {
            // English and other share this exact sheet.
            QCOMPARE(style, QStringLiteral("QWidget{font-family:arial;font-size:12;}"));
        }
    }

    void windowTitleIsTranslatedOnlyWhenSet()
    {
        // Without a language file the key itself is the text, so the title stays as it is.
        QWidget w;
        w.setWindowTitle(QStringLiteral("Sys.Title"));
        CInitLanguage::GetInstance()->TranslateWindowTitle(&w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Sys.Title"));
        QWidget untitled;
        // An empty title must stay empty, and a null widget must be accepted.
        CInitLanguage::GetInstance()->TranslateWindowTitle(&untitled);
        QVERIFY(untitled.windowTitle().isEmpty());
        CInitLanguage::GetInstance()->TranslateWindowTitle(nullptr);
        CInitLanguage::ReleaseInstance();
    }
};

QTEST_MAIN(LanguageSwitchTest)
#include "LanguageSwitchTest.moc"
