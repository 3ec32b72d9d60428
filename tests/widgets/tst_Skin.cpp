// The project's own skin: every picture the kit's sections name exists and loads, and the shared
// skin values and style fragments read back as the widgets expect them.

#include "app/CAppContext.h"

#include <QDir>
#include <QImageReader>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class tst_Skin : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    std::unique_ptr<CAppContext> m_ctx;
    const QString m_resources = QStringLiteral(VISTREL_SOURCE_DIR "/resources");

private slots:
    void initTestCase()
    {
        // A program folder whose ../Resources is the project's resources folder.
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir("bin"));
        QVERIFY(QFile::link(m_resources, m_root.filePath("Resources")));
        m_ctx = std::make_unique<CAppContext>(m_root.filePath("bin"));
        QVERIFY(!m_ctx->m_resourcesDir.isEmpty());
    }

    void namedPicturesExist_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("buttons") << "buttons/PicSetting.Conf";
        QTest::newRow("icons") << "icons/IconSetting.Conf";
    }

    void namedPicturesExist()
    {
        QFETCH(QString, file);
        const QString path = m_resources + "/" + file;
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        const QDir folder = QFileInfo(path).dir();
        int checked = 0;
        for (const QString& key : settings.allKeys())
        {
            const QString value = settings.value(key).toString();
            if (!value.startsWith("kit_"))
                continue;
            QImageReader reader(folder.filePath(value));
            QVERIFY2(reader.canRead(), qPrintable(key + " -> " + value));
            ++checked;
        }
        QVERIFY(checked > 40);
    }

    void sharedValues()
    {
        QCOMPARE(m_ctx->m_ptzPadSize, QSize(127, 127));
        QCOMPARE(m_ctx->m_ptzOuterRadius, 62);
        QCOMPARE(m_ctx->m_ptzInnerRadius, 25);
        QCOMPARE(m_ctx->m_margins, QMargins(4, 4, 4, 4));
        QCOMPARE(m_ctx->m_mainSideWidth, 260);
        QCOMPARE(m_ctx->m_sysButtonSingleSize, QSize(36, 30));
        QCOMPARE(m_ctx->m_subSideItemSelColor, QColor(95, 227, 255));
        QCOMPARE(m_ctx->m_borderColorText, QString("rgb(56,65,75);"));
        for (int kind : {0, 1, 2, 3, 4, 5})
            QVERIFY(!m_ctx->TreeIcon(kind, 0).isNull());
    }

    void styleFragmentsKeepTheirPunctuation()
    {
        QCOMPARE(m_ctx->ConfValue("OEMStyle.conf", "/MultiView/MAIN_BKGround"),
                 QString("background-color:#1a1f24;"));
        QVERIFY(
            m_ctx->ConfValue("OEMStyle.conf", "/MultiView/ListHead_Split").startsWith("QSplitter::handle{"));
        QVERIFY(
            m_ctx->ConfValue("OEMStyle.conf", "/MultiView/TITLE_POPBKGround").contains("stop:1 #20262d);"));
    }

    void buttonStylesAndTabs()
    {
        int w = 0;
        int h = 0;
        const QString style = m_ctx->ButtonStyle("PicSetting.Conf", "MYSLIDER_operation_ADD", w, h, false, 0);
        QCOMPARE(QSize(w, h), QSize(16, 16));
        QVERIFY(style.contains("kit_slider_add_normal.png"));
        int start = 0;
        QColor normal;
        QColor checked;
        const QString tab =
            m_ctx->TabButtonStyle("PicSetting.Conf", "ItemTitle_type0", start, normal, checked);
        QCOMPARE(start, 14);
        QVERIFY(tab.contains("kit_tab0_checked.png"));
        QString pictures[4];
        m_ctx->CheckButtonStyle("PicSetting.Conf", "PTZ_DIRECTION", pictures[0], pictures[1], pictures[2],
                                pictures[3]);
        for (const QString& p : pictures)
            QVERIFY2(QFile::exists(p), qPrintable(p));
    }
};

QTEST_MAIN(tst_Skin)
#include "tst_Skin.moc"
